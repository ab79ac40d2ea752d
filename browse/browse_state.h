// The state of a browse of a data set: its records in the order shown,
// where the browse stands, and the record shown as it was read (so that a
// change is written only over the bytes the user saw).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "schema/mask.h"

namespace kalvost {

struct BrowseState {
  // 0: record order; else the indexed field whose key order is shown.
  int orderField = 0;
  // The records in use, in the order shown (never a free record).
  std::vector<int16_t> order;
  std::size_t at = 0;  // the position in order of the record shown
  // The record shown, byte for byte as read; shownNo 0: none (no records).
  DataRecord shown{};
  int16_t shownNo = 0;
  int changes = 0;  // records written, added or deleted in this browse
};

extern BrowseState browse;

void ResetBrowseState();

}  // namespace kalvost
