#pragma once

#include "Frame.h"

namespace zandrel {

// Turns and mirrors the frame's pixels so that they show upright as its EXIF orientation
// (1 to 8) says; the result has orientation 1. Width and height swap for 5 to 8.
Frame ApplyOrientation(Frame frame);

}  // namespace zandrel
