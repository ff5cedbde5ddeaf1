#pragma once
// How one call of the scale pass runs over a filter's strips. The numbers
// are those the strip rectangles use for the same cases.
#include <cstdint>

namespace kestra {

enum class FpScaleMode : int32_t {
    Whole = 0,           // the whole picture through every stage
    FirstAxisStrip = 1,  // a strip through the first axis's pass only
    SecondAxisStrip = 2, // a strip through the second axis's pass, once the strip has ended
    BothAxesStrip = 4,   // a two-axis strip: stages run as Whole, trimming the overlap with its neighbours
};

// A strip through one axis's pass works on the pictures' whole extent.
constexpr bool FpIsOneAxisStrip(FpScaleMode mode) {
    return mode == FpScaleMode::FirstAxisStrip || mode == FpScaleMode::SecondAxisStrip;
}

} // namespace kestra
