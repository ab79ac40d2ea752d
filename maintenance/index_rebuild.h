// The index rebuild: every index file of a data file made anew from its
// records (RESTOREINDEX), the per-record progress line, and the field-key
// extraction the other commands share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "schema/mask.h"

namespace kalvost {

// RESTOREINDEX and /RESTORE.
void RunRestoreIndex();
// What a rebuild did: the index files made and the records in use they
// were made from.
struct RebuildCounts {
  int indexes = 0;
  int records = 0;
};
// Opens dataFile, rebuilds the index of every indexed field of the current
// mask, closes dataFile. False when the data file did not open (message 17
// was shown); every index is then as it was. `counts`, when given, gets
// what was done.
bool RebuildAllIndexes(RebuildCounts* counts = nullptr);
void RebuildFieldIndex(int n);
// The field's text up to its first NUL (unless that is its first
// character), from the 252 record-text characters; a view into them.
std::string_view ExtractFieldKey(const char* recordText, int n);
// Any character from 32 to 255 other than "@".
bool RecordHasContent(const char* recordText);
// The key a rebuild enters into field n's index for a record of the data
// file (status word and text as read): false when it enters none. The key
// is the field's text up to its first NUL, cut to 66 characters, a-z
// upper-cased; the index cuts it to its key length. CHECK compares an
// index with the records through this.
bool RebuildKeyOf(const DataRecord& record, int n, std::string& key);
// "Record: " n on the header bar.
void ShowRecordProgress(int32_t n);

}  // namespace kalvost
