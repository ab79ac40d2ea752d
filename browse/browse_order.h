// The orders of a browse and the moves in them: record order or the key
// order of an indexed field, next and previous, first and last, a page,
// and the finds (the index's own search, or a walk for a field without
// an index).
#pragma once

#include <cstdint>
#include <string_view>

namespace kalvost {

// Records a page key moves by.
constexpr int kBrowsePage = 10;

// browse.order := the records in use in record order (field 0) or in the
// key order of field n's index, which must be open: the records the index
// has no entry for (their field is empty) first in record order, as an
// export from the empty key gives them, then the index's entries. An entry
// for a record not in use, or one given twice (an index older than the
// data), is passed over. Keeps the record shown when it is still there.
void BuildBrowseOrder(int field);
// The next indexed field whose index is open after the order field, or 0
// (record order) after the last.
int NextBrowseOrder(int field);
// Moves by `steps` records in the order (negative: back), stopping at the
// ends; reads the record then shown.
void MoveBrowse(long steps);
void MoveBrowseTo(std::size_t position);
// Shows record recordNo when it is in the order; false when it is not.
bool ShowBrowseRecord(int16_t recordNo);
// The first record at or after `key` in the order of field n's index (the
// key folded as the index folds it), or, for a field without an index, the
// first record in the order shown whose field begins with it (folded the
// same way). An indexed field other than the order field becomes the
// order. False when nothing matches: the position stays.
bool FindInBrowse(int field, std::string_view key);

}  // namespace kalvost
