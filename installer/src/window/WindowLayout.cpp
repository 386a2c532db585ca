#include "vci/installer/WindowLayout.h"

#include <cstdint>

namespace vci {

namespace {

constexpr int FULL_SCALE = 100;
constexpr int WIDTH = 400;
constexpr int HEIGHT = 125;
constexpr int BAR_MARGIN = 20;
constexpr int BAR_TOP = 50;
constexpr int BAR_HEIGHT = 10;
constexpr int LABEL_TOP = 20;
constexpr int LABEL_HEIGHT = 50;
constexpr int FONT_HEIGHT = 14;

}  // namespace

int WindowLayout::scaleForDpi(int dpi) {
    if (dpi <= 0) {
        return FULL_SCALE;
    }
    return dpi * FULL_SCALE / BASE_DPI;
}

int WindowLayout::scaled(int value, int scale) {
    const std::int64_t product = static_cast<std::int64_t>(value) * scale;
    const std::int64_t half = FULL_SCALE / 2;
    return static_cast<int>(product >= 0 ? (product + half) / FULL_SCALE : -((-product + half) / FULL_SCALE));
}

WindowLayout::WindowLayout(int scale) : scale(scale) {}

int WindowLayout::getWidth() const { return s(WIDTH); }

int WindowLayout::getHeight() const { return s(HEIGHT); }

WindowLayout::Box WindowLayout::getProgressBar() const {
    return {s(BAR_MARGIN), s(BAR_TOP), getWidth() - s(2 * BAR_MARGIN), s(BAR_HEIGHT)};
}

WindowLayout::Box WindowLayout::getLabel() const { return {s(0), s(LABEL_TOP), getWidth(), s(LABEL_HEIGHT)}; }

int WindowLayout::getFontPixelHeight() const { return s(FONT_HEIGHT); }

int WindowLayout::getLeftOn(int screenWidth) const { return screenWidth / 2 - getWidth() / 2; }

int WindowLayout::getTopOn(int screenHeight) const { return screenHeight / 2 - getHeight() / 2; }

std::string WindowLayout::titleFor(const std::string& displayName) { return displayName + TITLE_SUFFIX; }

std::string WindowLayout::labelFor(const std::string& displayName) { return LABEL_PREFIX + displayName; }

}  // namespace vci
