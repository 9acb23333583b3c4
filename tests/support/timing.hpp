// Times for the checks and the benchmark of costs that must grow in proportion to what they touch.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>

namespace caller {

/// The fastest of `runs` runs of `call`, in seconds: the others differ from it by what else the
/// machine did. Before each, `prepare` runs untimed.
inline double fastest(
    int runs, const std::function<void()>& call, const std::function<void()>& prepare = [] {}) {
  double best = std::numeric_limits<double>::infinity();
  for (int run = 0; run < runs; ++run) {
    prepare();
    const auto start = std::chrono::steady_clock::now();
    call();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace caller
