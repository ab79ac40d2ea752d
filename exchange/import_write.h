// The import's writing, shared by the delimited import and the CSV and
// JSON Lines import: new records appended to the open data file (free
// records first, then at the end), each one's per-record text in the data
// set's form, all of them or none, then the indexes rebuilt.
//
// All of them or none: before the first record goes in, an undo journal
// says how the files are put back as they were (the data file and the
// extension file cut to their old lengths, their old headers and the old
// bytes of the free records the appends take, the text files the import
// will make removed). A stop before everything is whole and on the disk is
// undone from it: by this run after a failure, by the next run on the data
// file after a kill. Once it is whole, a redo journal takes its place in
// one step: a stop during the index rebuild is then finished by the next
// run.
#pragma once

#include <string>
#include <vector>

#include "schema/mask.h"

namespace kalvost::exchange {

// Where the texts of the new records go.
enum class ImportTexts {
  kNone,           // no record gets a text
  kExtensionFile,  // the limited form: an ExtRecord each, in the ".EXT"
  kTextFiles,      // the unlimited form: a ".TEX" file each
};

// The records to add, handed out one at a time.
struct ImportSource {
  // The next record into `record` (256 bytes, zero but for the fields) and
  // its text into `text` (its lines; none: no text). False at the end.
  bool (*next)(DataRecord& record, std::vector<std::string>& text) = nullptr;
  // Closes the source's file, if it has one (may be null).
  void (*close)() = nullptr;
};

struct ImportPlan {
  ImportTexts texts = ImportTexts::kNone;
  // kTextFiles: whether the record at each place of the order (from 0) has
  // a text, so that the undo journal names every text file before the
  // first is made.
  std::vector<bool> withText;
};

struct ImportWritten {
  int imported = 0;  // records appended
  int textsCut = 0;  // texts cut to the ten lines of 80 of the limited form
  bool rebuilt = false;  // the indexes match the data file
  bool refused = false;  // nothing was written (the refusal was reported)
};

// The form the data set keeps its texts in: the extension file when it has
// one, else one text file per record.
ImportTexts TextFormOf(const std::string& dataName);

// Appends every record the source gives to storage.dataFile, writes the
// texts, and rebuilds the indexes. A text file already there under a name
// a text would take is refused before anything changes. At the record
// limit the import stops (message 48) and the program ends; a failure puts
// every file back as it was and ends the program as the failure would.
// REQUIRES: storage.dataFile open for writing as shell.dataName, its mask
// in currentMask, the data set locked for this run alone.
ImportWritten WriteImportedRecords(const ImportSource& source, const ImportPlan& plan);

// The state of the writing, back to program start.
void ResetImportWriteState();

}  // namespace kalvost::exchange
