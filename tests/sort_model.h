// A model of the sort for the tests: the same quicksort written out on a
// plain array of records, with its own key comparison, so that the engine's
// paged array, page slots and work file can be checked against it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kalvost::test {

// The key order: a-z count as A-Z, every other byte by its code, a prefix
// first.
inline bool ModelKeyLess(const std::string& a, const std::string& b) {
  auto fold = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - 32 : u;
  };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]);
  return a.size() < b.size();
}

// Sorts 256-byte records by the `length` characters at record-text offset
// `start` (0-based), splitting at the middle, the larger part kept for
// later, the smaller one done next.
inline void ModelQuicksort(std::vector<std::string>& a, int start = 0, int length = 3) {
  if (a.empty()) return;
  auto key = [&](const std::string& r) { return r.substr(2 + static_cast<std::size_t>(start), static_cast<std::size_t>(length)); };
  std::vector<std::pair<int, int>> stack{{0, static_cast<int>(a.size()) - 1}};
  while (!stack.empty()) {
    auto [l, r] = stack.back();
    stack.pop_back();
    do {
      int i = l, j = r;
      std::string pivot = key(a[static_cast<std::size_t>((l + r) / 2)]);
      do {
        while (ModelKeyLess(key(a[static_cast<std::size_t>(i)]), pivot)) ++i;
        while (ModelKeyLess(pivot, key(a[static_cast<std::size_t>(j)]))) --j;
        if (i <= j) {
          std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - l < r - i) {
        if (i < r) stack.emplace_back(i, r);
        r = j;
      } else {
        if (l < j) stack.emplace_back(l, j);
        l = i;
      }
    } while (l < r);
  }
}

// Record n of a test set: status 0, a 3-character key at text position 1
// drawn from few characters (so many keys are equal, some only but for the
// case of a-z, some differ in the case of an umlaut, some hold NUL), then
// n itself, so that equal keys still tell their records apart.
inline std::string ModelRecord(int n) {
  static const char kChars[] = {'a', 'A', 'b', 'B', '\x81', '\x9a', '\0', ' ', 'z'};
  uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 12345u;
  std::string r = Le16(0);
  for (int i = 0; i < 3; ++i) {
    seed = seed * 1103515245u + 12345u;
    r += kChars[(seed >> 16) % sizeof kChars];
  }
  std::string number = std::to_string(n);
  r += number;
  r.resize(254, '\0');
  r += Le16(static_cast<int16_t>(n % 7));
  return r;
}

}  // namespace kalvost::test
