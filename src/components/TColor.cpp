#include "TColor.h"

#include <array>

namespace {

struct PaletteColor {
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr auto kActive = QPalette::Active;
constexpr auto kInactive = QPalette::Inactive;
constexpr auto kDisabled = QPalette::Disabled;

// System colour indices 0..30 and the palette colour that plays the same part on screen.
// Index 25 is unused and stays black.
constexpr std::array<PaletteColor, 31> kSystemColors = {{
    {kActive, QPalette::Button},             // scroll bar
    {kActive, QPalette::Window},             // desktop
    {kActive, QPalette::Highlight},          // active caption
    {kInactive, QPalette::Highlight},        // inactive caption
    {kActive, QPalette::Window},             // menu
    {kActive, QPalette::Base},               // window
    {kActive, QPalette::Shadow},             // window frame
    {kActive, QPalette::WindowText},         // menu text
    {kActive, QPalette::WindowText},         // window text
    {kActive, QPalette::HighlightedText},    // caption text
    {kActive, QPalette::Window},             // active border
    {kActive, QPalette::Window},             // inactive border
    {kActive, QPalette::Dark},               // application workspace
    {kActive, QPalette::Highlight},          // highlight
    {kActive, QPalette::HighlightedText},    // highlighted text
    {kActive, QPalette::Button},             // button face
    {kActive, QPalette::Dark},               // button shadow
    {kDisabled, QPalette::Text},             // grey text
    {kActive, QPalette::ButtonText},         // button text
    {kInactive, QPalette::HighlightedText},  // inactive caption text
    {kActive, QPalette::Light},              // button highlight
    {kActive, QPalette::Shadow},             // 3D dark shadow
    {kActive, QPalette::Midlight},           // 3D light
    {kActive, QPalette::ToolTipText},        // info text
    {kActive, QPalette::ToolTipBase},        // info background
    {kActive, QPalette::NoRole},             // unused
    {kActive, QPalette::Link},               // hot-tracked item
    {kActive, QPalette::Highlight},          // gradient of the active caption
    {kInactive, QPalette::Highlight},        // gradient of the inactive caption
    {kActive, QPalette::Highlight},          // menu highlight
    {kActive, QPalette::Window},             // menu bar
}};

}  // namespace

QColor ResolveTColor(TColor color, const QPalette& palette) {
    if (!IsSystemColor(color)) return QColor(RedOf(color), GreenOf(color), BlueOf(color));
    const std::size_t index = color & 0xFF;
    if (index >= kSystemColors.size() || kSystemColors[index].role == QPalette::NoRole) {
        return QColor(0, 0, 0);
    }
    return palette.color(kSystemColors[index].group, kSystemColors[index].role);
}
