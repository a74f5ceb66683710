#pragma once

#include <QColor>
#include <QPalette>
#include <cstdint>

// A colour as 0x00BBGGRR: bits 0-7 red, 8-15 green, 16-23 blue. A value with the top byte
// set names a system colour; its low byte is the system colour's index.
using TColor = std::uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clWindowText = clSystemColor | 8;

constexpr int RedOf(TColor color) {
    return static_cast<int>(color & 0xFF);
}
constexpr int GreenOf(TColor color) {
    return static_cast<int>((color >> 8) & 0xFF);
}
constexpr int BlueOf(TColor color) {
    return static_cast<int>((color >> 16) & 0xFF);
}
constexpr bool IsSystemColor(TColor color) {
    return (color >> 24) != 0;
}

// The colour to draw with: the value's own red, green and blue, or for a system colour the
// matching colour of the given palette (black for an index that names no colour).
QColor ResolveTColor(TColor color, const QPalette& palette);
