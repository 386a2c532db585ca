#pragma once

#include <string>

namespace vci {

// Texts and geometry of the progress window, the same on every platform. Each
// length is given at 96 dots per inch and scaled to the display's resolution.
class WindowLayout {
public:
    static constexpr const char* TITLE_SUFFIX = " Installer";
    static constexpr const char* LABEL_PREFIX = "Installing ";
    static constexpr const char* ALREADY_INSTALLED_CAPTION = "Already Installed";
    static constexpr const char* ERROR_CAPTION = "Error";
    static constexpr const char* OK_BUTTON = "OK";
    static constexpr int BASE_DPI = 96;

    struct Box {
        int x;
        int y;
        int width;
        int height;
    };

    // The scale as a whole percentage: 96 dpi gives 100, 144 dpi gives 150.
    // A resolution the display does not report counts as 96 dpi.
    static int scaleForDpi(int dpi);
    // value * scale / 100, rounded to the nearest whole number with halves away
    // from zero, so a layout matches the same layout on the other platform.
    static int scaled(int value, int scale);

    explicit WindowLayout(int scale);

    int getScale() const { return scale; }
    int getWidth() const;
    int getHeight() const;
    Box getProgressBar() const;
    Box getLabel() const;
    // The label font's character height in pixels.
    int getFontPixelHeight() const;
    // Where the window goes on a screen of the given size: centred, in whole pixels.
    int getLeftOn(int screenWidth) const;
    int getTopOn(int screenHeight) const;

    static std::string titleFor(const std::string& displayName);
    static std::string labelFor(const std::string& displayName);

private:
    int s(int value) const { return scaled(value, scale); }

    int scale;
};

}  // namespace vci
