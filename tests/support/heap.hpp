// A program that links heap.cpp has its `operator new` replaced, in its shared libraries too. The
// counts are for one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace heap {

struct State {
  std::int64_t made = 0;
  std::int64_t freed = 0;
  /// The allocation that finds this equal to `made` fails, and sets it to -1.
  std::int64_t fail_at = -1;
  /// The largest size asked for since this was last set to 0, whether or not it was given.
  std::size_t largest = 0;
};

extern State state;

}  // namespace heap
