// The data set of the benchmarks on full data files: 32 766 records (the
// most a record file holds besides its header) of a mask of five fields,
// Name and Ort indexed, with values from a fixed pseudo-random sequence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "exchange_fixtures.h"

namespace kalvost::bench {

inline const std::vector<test::FieldDef> kFields = {{"Name", 3, 2, 15, 30, 0, 10},
                                                    {"Vorname", 4, 2, 15, 20, 0, 0},
                                                    {"PLZ", 5, 2, 15, 5, 2, 0},
                                                    {"Ort", 6, 2, 15, 25, 0, 12},
                                                    {"Nummer", 7, 2, 15, 6, 2, 0}};
constexpr int kRecords = 32766;

struct Random {
  uint32_t seed;
  uint32_t Next(uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  }
  // length letters from `first` on.
  std::string Word(int length, char first) {
    std::string w;
    for (int i = 0; i < length; ++i) w += static_cast<char>(first + Next(26));
    return w;
  }
};

}  // namespace kalvost::bench
