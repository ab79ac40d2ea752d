// The changes a browse writes: a record changed, a new record, a record
// deleted. Each is one job of its own on the data set:
//   1. the data set is closed and its lock made exclusive;
//   2. the data file is read anew: a record changed by another program
//      since it was shown (its bytes differ from those the browse read) is
//      not written over, nor is anything else;
//   3. a journal lists the bytes to write (the header's free words first,
//      then the record) and, for a deleted record with a text file, the
//      text file's move aside; it is written and synced, then its steps
//      are taken and synced;
//   4. every index is rebuilt from the records, then the journal goes;
//   5. the lock is made shared again and the data set opened for reading.
// A stop at any moment leaves the old record and indexes (before the
// journal is on the disk) or a journal that the next run on the data set
// (the next BROWSE, RESTOREINDEX, any job on it) finishes: the new record and
// indexes made anew from it.
//
// A new record takes the first free record, else one at the end, as the
// import does. A deleted record goes at the head of the free list (its
// first word the old head), its textLink made 0 and its other bytes kept.
// Its text is never deleted: a text file (unlimited form) is renamed to its
// name with "." and the first free number from 1 on ("ADR00012.TEX.1"),
// a name no record owns; an extension record (limited form) stays in the
// extension file as it was, linked from no record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schema/mask.h"

namespace kalvost {

enum class BrowseChange { kEdit, kNew, kDelete };
enum class ChangeOutcome {
  kWritten,           // the change and the indexes are on the disk
  kChangedElsewhere,  // the record on the disk is not the one shown: nothing written
  kNotWritten,        // refused before anything was written (said on row 24)
  kNotLocked,         // another run holds the data set (the user gave up): nothing written,
                      // the error reported, the data set closed
};

// Writes the change. kEdit and kDelete: record recordNo, shown as
// browse.shown; kNew: recordNo gets the new record's number. `record` is
// the new content (not used by kDelete).
// REQUIRES: the data set open for reading (OpenDataSet). On return it is
// open for reading again, unless its lock could not be taken or shared
// again, or the data file did not open (message 17): the error is then
// reported, and storage.dataFileOpen tells.
ChangeOutcome WriteBrowseChange(BrowseChange kind, const DataRecord& record, int16_t& recordNo);
// The text of the record shown (browse.shown, browse.shownNo) becomes these
// lines, in the data set's form: in the limited form its extension record
// (at most 10 lines of 80) is written over, or, for a record without a
// text, a new one is taken (the extension file's free list first) and
// linked from the record; in the unlimited form its text file is made anew
// and put in place by the journal, and the record links it. A text file
// of that name that the record does not link (another data set's text) is
// refused. The same locks, check and journal as above;
// no index is rebuilt.
ChangeOutcome WriteBrowseText(const std::vector<std::string>& lines);

}  // namespace kalvost
