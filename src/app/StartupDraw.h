#pragma once

#include <cstdint>
#include <functional>

// The draw that decides whether the start-up question is asked: a whole number 0..4.
using StartupDraw = std::function<int()>;

// The number at which the start-up question is asked (one start in five).
inline constexpr int kStartupQuestionNumber = 2;

// A uniform whole number from 0 to 4 from a generator seeded with the given seed.
int DrawStartupNumber(std::uint64_t seed);

// A seed from the clock, different at every start.
std::uint64_t ClockSeed();

// The program's draw: a generator seeded afresh from the clock, one number drawn.
int ClockSeededStartupDraw();
