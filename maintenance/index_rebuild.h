// The index rebuild: every index file of a data file made anew from its
// records (RESTOREINDEX), the per-record progress line, and the field-key
// extraction the other commands share.
#pragma once

#include <cstdint>
#include <string_view>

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
// "Record: " n on the header bar.
void ShowRecordProgress(int32_t n);

}  // namespace kalvost
