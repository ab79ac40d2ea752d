// The per-record texts after a sort: they follow their records to the new
// record numbers.
//
// In the unlimited form (one ".TEX" file per record) the in-place sort
// gives every text file the new number of its record; the sort into another
// file copies the texts for the new data file. In the limited form the
// in-place sort changes nothing (every textLink still names its ExtRecord),
// and the sort into another file writes a new extension file with the texts
// in the order of the sorted records.
//
// The in-place sort decides the new links in the ".NEW" file before it
// replaces the data file, and moves the text files only after that: until
// the replace the old data file finds every text where it was. The files
// move in two passes (first to their temporary names, the text-file names
// without extension, then all to their ".TEX" names), so that a text that
// still has to move is never overwritten by one that arrives at its number.
// Whenever the program stops, a text is under its old name, its temporary
// name or its new one. No text file is ever deleted: one in the way of a
// moving text (a text no record in use refers to, or one that a stopped
// run left under a temporary name) is moved aside to its name with ".1"
// (".2" ...) appended; so is the text of a record the sort drops, which
// would otherwise stay under a name a record of the sorted file owns.
#pragma once

#include "platform/journal.h"

namespace kalvost {

// After the ".NEW" file (targetDataName) is written: each of its records
// whose text file is there gets its own number as textLink, the others 0.
// The texts of the records on the free list, which the sort drops, go aside
// (see MoveAside in the notes above), unless a record in use takes one.
void FollowTextsInPlace();
// The steps that move the text files FollowTextsInPlace planned to their
// new numbers, as phases of the sort's journal, taken after the replace.
void AddTextMoveSteps(host::Journal& journal);
// After the target data file (targetDataName) is written: the texts of its
// records copied from the source data file's texts. A stale extension file
// of the target's name goes aside first (to its name with ".1" ...). False
// when a text file the copies would write is there already (another data
// set's of the same first three letters): nothing is copied, the target
// data file is removed again, and the refusal is shown and reported.
bool CopyTextsInto();
// The limited-form branch of CopyTextsInto.
void CopyExtTexts();
// The fields of targetMask from a 252-character record text, at their data
// positions, in the current attribute.
void ShowTargetRecord(const char* recordText);

// Back to program start; open files are closed without writing.
void ResetTextsAfterSortState();

}  // namespace kalvost
