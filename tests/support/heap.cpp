#include "tests/support/heap.hpp"

#include <algorithm>
#include <cstdlib>
#include <new>

constinit heap::State heap::state;

// The other forms of `new` and `delete` come here by default.

void* operator new(std::size_t size) {
  heap::state.largest = std::max(heap::state.largest, size);
  if (heap::state.made == heap::state.fail_at) {
    heap::state.fail_at = -1;
    throw std::bad_alloc();
  }
  void* const block = std::malloc(size == 0 ? 1 : size);
  if (!block) throw std::bad_alloc();
  ++heap::state.made;
  return block;
}

void operator delete(void* block) noexcept {
  if (block) ++heap::state.freed;
  std::free(block);
}

void operator delete(void* block, std::size_t /*size*/) noexcept {
  operator delete(block);
}
