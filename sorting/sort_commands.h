// The sort commands: DATEISORTIEREN (/SORT) rewrites a data file in the
// order of one field; INNEUEDATEISORTIEREN (/SORTINTO) copies the records
// whose sort field lies in a range, in that order, into a new data file of
// another mask. Both bring the per-record texts in line with the new record
// numbers and rebuild the indexes of the file they leave.
//
// The in-place sort never writes the data file itself: the sorted records go
// into the ".NEW" file, which is written completely and synced, and then
// takes the data file's name in one step. Whenever the program stops, the
// data file is the old one or the sorted one, never a part of either.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_files.h"
#include "platform/dos_string.h"
#include "schema/mask.h"
#include "storage/record_file.h"

namespace kalvost {

struct SortCommandState {
  int16_t sortField = 0;
  bool sortInPlace = false;
  // The output of the sort, written as the sorted records come back.
  RecordFile targetDataFile;
  // The range of the sort into another file.
  DosString<66> lowerBound;
  DosString<66> upperBound;
  // The file being sorted, read-only.
  host::BlockFile source;
  DataRecord record{};
  // The records written to the output.
  int32_t recordsWritten = 0;
  // The sort into another file: what the run makes of the new data set, for
  // its undo journal.
  std::vector<std::string> madeFiles;
  // The in-place sort: records that are neither in use nor on the free list
  // (a damaged status word). They are not dropped: they go to a file of
  // their own (keptName) before the data file is replaced.
  std::vector<DataRecord> kept;
  std::string keptName;
  // The in-place sort: the text links as the sort saw them, so that the
  // texts follow their records without reading both files again. The
  // link of every record written, in the order written, and those of the
  // records the sort drops (not in use, a link not 0), in record order;
  // linksKnown once the output has run to its end.
  std::vector<int16_t> writtenLinks;
  std::vector<int16_t> droppedLinks;
  bool linksKnown = false;
};

extern SortCommandState sorting;

// Back to program start; open files are closed without writing.
void ResetSortCommandState();

// DATEISORTIEREN and /SORT.
void RunSortInPlace();
// INNEUEDATEISORTIEREN and /SORTINTO.
void RunSortInto();

// The data file picked (message m) and found with its mask.
bool PickSortSource(int m);
// Asks for sortField; false also after Esc (see NotCancelled).
bool ChooseSortField();
// Sorts the records of dataName by sortField into targetDataFile through
// the output routine of the command; a failure ends the program with
// "Sort_Error: " and the engine's code.
void SortDataFile();
void SortOutputInPlace();
void SortOutputInto();
// Puts the ".NEW" file (targetDataName) in the place of dataName.
void ReplaceDataFile();

// The range test of the sort into another file for one sort key: a numeric
// field compares the leading characters as 32-bit numbers (not a number: 0),
// any other field compares them byte by byte; an upper bound of the single
// character 255 has no limit.
bool SortKeyInRange(std::string_view key, bool numeric, std::string_view lower, std::string_view upper);

}  // namespace kalvost
