#include "platform/large_memory.h"

#include <sys/mman.h>

namespace kalvost::host {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t Whole(std::size_t bytes) { return (bytes + kLargePage - 1) / kLargePage * kLargePage; }

}  // namespace

uint8_t* TakeLargeMemory(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  // A large page must start at a multiple of its size: one more is mapped,
  // and what lies before the first such start and after the end goes back.
  const std::size_t size = Whole(bytes);
  void* p = ::mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(p);
  const std::size_t head = (kLargePage - reinterpret_cast<std::uintptr_t>(start) % kLargePage) % kLargePage;
  if (head != 0) (void)::munmap(start, head);
  (void)::munmap(start + head + size, kLargePage - head);
  (void)::madvise(start + head, size, MADV_HUGEPAGE);  // a hint; small pages work too
  return start + head;
}

void GiveLargeMemory(uint8_t* at, std::size_t bytes) {
  if (at != nullptr) (void)::munmap(at, Whole(bytes));
}

}  // namespace kalvost::host
