// Counters that must stop at the int limits instead of wrapping (undefined for int).
#pragma once

#include <climits>
#include <cstdint>

namespace eng {

// a + b, held at INT_MIN / INT_MAX when the sum would pass them.
inline int addSaturated(int a, int64_t b) {
    int64_t sum = int64_t{a} + (b > INT64_MAX / 2   ? INT64_MAX / 2
                                : b < INT64_MIN / 2 ? INT64_MIN / 2
                                                    : b);
    return sum > INT_MAX ? INT_MAX : sum < INT_MIN ? INT_MIN : static_cast<int>(sum);
}

}  // namespace eng
