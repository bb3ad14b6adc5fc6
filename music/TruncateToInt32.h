// Float-to-integer conversion that truncates toward zero, defined for every input: a value
// that is not a number or lies outside the 32-bit range gives INT32_MIN, the value the x86
// conversion instructions produce, instead of undefined behaviour.
#pragma once

#include <cstdint>

inline int32_t TruncateToInt32(double v) {
    // -2147483649 < v < 2147483648 holds exactly for the values that truncate into range.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int32_t>(v);
    return INT32_MIN;
}
