/*
 * Checks what the window needs but can be tested without a display: the layout's arithmetic, the
 * splitting and escaping of link texts, and the messenger's repeated search for the window. The
 * messenger takes both its look and its pause as functions, so these tests count looks and record
 * pauses without any real waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "InstallerTestSupport.h"
#include "vci/constants/LogTexts.h"
#include "vci/installer/LinkMarkup.h"
#include "vci/installer/UserMessages.h"
#include "vci/installer/WindowLayout.h"
#include "vci/installer/WindowMessenger.h"

namespace {

using vci::LinkMarkup;
using vci::WindowLayout;

TEST(WindowLayoutTest, ScalesWithTheDisplayResolutionRoundingHalvesAwayFromZero) {
    struct Case {
        int dpi;
        int scale;
        int width;
        int height;
        int font;
    };
    // At 120 dpi the scale is 125 %: 125 becomes 156.25 and rounds down to 156, while the font's
    // 14 becomes 17.5 and rounds up to 18. A resolution of 0 or below counts as 100 %.
    const Case cases[] = {{96, 100, 400, 125, 14},  {144, 150, 600, 188, 21}, {120, 125, 500, 156, 18},
                          {192, 200, 800, 250, 28}, {0, 100, 400, 125, 14},   {-1, 100, 400, 125, 14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        const WindowLayout layout(WindowLayout::scaleForDpi(c.dpi));
        EXPECT_EQ(layout.getScale(), c.scale);
        EXPECT_EQ(layout.getWidth(), c.width);
        EXPECT_EQ(layout.getHeight(), c.height);
        EXPECT_EQ(layout.getFontPixelHeight(), c.font);
    }
    EXPECT_EQ(WindowLayout::scaled(-14, 150), -21);
    // -187.5 goes to -188; adding a half and cutting off would give -187.
    EXPECT_EQ(WindowLayout::scaled(-125, 150), -188);
}

TEST(WindowLayoutTest, PlacesBarAndLabelAndCentresTheWindow) {
    const WindowLayout layout(150);
    const WindowLayout::Box bar = layout.getProgressBar();
    EXPECT_EQ(std::vector<int>({bar.x, bar.y, bar.width, bar.height}), std::vector<int>({30, 75, 540, 15}));
    const WindowLayout::Box label = layout.getLabel();
    EXPECT_EQ(std::vector<int>({label.x, label.y, label.width, label.height}), std::vector<int>({0, 30, 600, 75}));
    // Integer halves, as the screen and the window each round down.
    EXPECT_EQ(layout.getLeftOn(1279), 639 - 300);
    // 801 / 2 is 400 and 188 / 2 is 94, which gives 306. Halving the difference instead can move
    // the window: for a height of 125 on a screen of 800, 400 - 62 is 338, but (800 - 125) / 2 is
    // 337.
    EXPECT_EQ(layout.getTopOn(801), 400 - 94);
    // Title and label are plain text, so quotes pass unescaped.
    EXPECT_EQ(WindowLayout::titleFor("Drive \"X\""), "Drive \"X\" Installer");
    EXPECT_EQ(WindowLayout::labelFor("Drive \"X\""), "Installing Drive \"X\"");
}

TEST(LinkMarkupTest, FindsTheLinksOfTheUserTexts) {
    const LinkMarkup connection(vci::UserMessages::connectionText());
    // Asserted, since indexing a shorter list below would be undefined.
    ASSERT_EQ(connection.getPieces().size(), 2u);
    EXPECT_EQ(connection.getPieces()[1].address, VCI_CONNECTION_HELP_URL);
    EXPECT_EQ(connection.getPieces()[1].text, "this Support Article");
    EXPECT_EQ(connection.getVisibleText(),
              "The application could not connect to Quillfern.\n"
              "For more information on resolving this issue, see this Support Article");

    const LinkMarkup general(vci::UserMessages::generalText());
    ASSERT_EQ(general.getPieces().size(), 3u);
    EXPECT_EQ(general.getPieces()[1].address, VCI_SUPPORT_CONTACT_URL);
    EXPECT_EQ(general.getPieces()[2].text, ".");
}

TEST(LinkMarkupTest, EscapesEverythingThatCouldBeTakenForMarkup) {
    struct Case {
        const char* markup;
        const char* escaped;
    };
    // Only complete anchors survive as markup, with address and text both escaped. One with an
    // empty address loses its tags and keeps its text.
    const Case cases[] = {
        {"a < b & c", "a &lt; b &amp; c"},
        {"see <a href=\"https://h/?a=1&b='2'\">R&D</a>!",
         "see <a href=\"https://h/?a=1&amp;b=&apos;2&apos;\">R&amp;D</a>!"},
        {"<b>bold</b>", "&lt;b&gt;bold&lt;/b&gt;"},
        // Not complete anchors: shown as they are written.
        {"<a href=\"https://h\">no end", "&lt;a href=&quot;https://h&quot;&gt;no end"},
        {"<a href=\"\">empty</a>", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        EXPECT_EQ(LinkMarkup(c.markup).toEscapedMarkup(), c.escaped);
    }
}

class WindowMessengerTest : public ::testing::Test {
protected:
    installertest::TemporaryFolder temp;
    installertest::IsolatedEnvironment environment{temp.directory()};
    std::vector<std::chrono::milliseconds> sleeps;
    // Captures the fixture, whose sleeps vector collects the pauses in order.
    vci::WindowMessenger::Sleep sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); };
};

TEST_F(WindowMessengerTest, LooksAfterEachPauseAndStopsOnceTheWindowIsFound) {
    int looks = 0;
    EXPECT_TRUE(vci::WindowMessenger::send([&looks] { return ++looks == 3; }, "notice", sleep));
    EXPECT_EQ(looks, 3);
    // Three looks take three pauses: the messenger pauses before the first look too.
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(500)));
    EXPECT_EQ(environment.log().find(vci::MESSAGE_NOT_SHOWN_LINE), std::string::npos);
}

TEST_F(WindowMessengerTest, GivesUpAfterFiveLooksAndLogsTheMessageAsNotShown) {
    int looks = 0;
    // The condition counts the look and is false each time, as the count never drops below 0.
    EXPECT_FALSE(vci::WindowMessenger::send([&looks] { return ++looks < 0; }, "the notice", sleep));
    EXPECT_EQ(looks, 5);
    EXPECT_EQ(sleeps.size(), 5u);
    // The message must follow the log line's text directly, with nothing between them.
    EXPECT_NE(environment.log().find(std::string(vci::MESSAGE_NOT_SHOWN_LINE) + "the notice"),
              std::string::npos);
}

}  // namespace
