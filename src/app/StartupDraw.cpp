/*
 * Draws one number from a newly seeded generator, so within one build equal seeds give equal
 * draws.
 */
#include "StartupDraw.h"

#include <chrono>
#include <random>

int DrawStartupNumber(std::uint64_t seed) {
    std::mt19937_64 generator(seed);
    return std::uniform_int_distribution<int>(0, 4)(generator);
}

std::uint64_t ClockSeed() {
    return static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
}

int ClockSeededStartupDraw() {
    return DrawStartupNumber(ClockSeed());
}
