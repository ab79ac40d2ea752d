// The per-record texts in their two storage forms, and the commands that
// move them from one form to the other.
//
// Limited form: the texts of a data file sit in its extension file (".EXT",
// a record file of 812-byte ExtRecords: a status word and ten lines of
// String[80]); a record's textLink is the number of its ExtRecord.
// Unlimited form: each record's text is a text file of its own (".TEX",
// plain CR LF lines, no header) named after the data file and the record
// number; a record with a text has its own number as textLink.
// textLink 0 means no text in both forms.
//
// The sort commands use the names, the extension-file test and the two
// space tests as well.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/directory_sets.h"

namespace kalvost {

// The text-file name of record n, without extension: the data name's
// directory, the first 3 characters of its name (the last path part up to
// its first ".") and n with at least 5 digits. Record 12 of
// "/daten/ADRESSEN.DTA" gives "/daten/ADR00012", record 7 of "AB.DTA"
// gives "AB00007". Not cut to 66 characters: a cut name would be another
// file's.
std::string TextFileName(std::string_view dataName, int recordNo);
// TextFileName with ".TEX" in the case of the data name: "adr.dta" gives
// "adr00005.tex", "ADRESSEN.DTA" gives "ADR00005.TEX".
std::string TextFilePath(std::string_view dataName, int recordNo);
// The extension-file name: the data name up to the first "." of its last
// part, with ".EXT" in its case. Shows the name on the title line.
std::string ExtFileName(std::string_view dataName);
// True when no extension file of the data name exists (system and hidden
// files count as existing).
bool ExtFileAbsent(std::string_view dataName);

// The text files a job makes are its own. Text-file names come from the
// first three letters of the data name, so two data sets of one directory
// (ADRESSEN and ADRNEU) can share them: a job about to make a text file
// whose name is there already does not write over it. It refuses before any
// file has changed, naming the file.
//
// Whether a file of that name is there, in any spelling. `names`, when not
// null, is the directory read once for the job (host::ReadDirectoryNames).
// A disk fault on the way ends the program through the storage error exit.
bool TextFileThere(const host::DirectoryNames* names, const std::string& name);
// The name a file in the way is set aside under: its name, ".", and the
// first number from 1 on that no file there has (in any spelling; `names`
// as for TextFileThere) and that `chosen` (names in upper case, of other
// files a plan sets aside) does not hold.
std::string AsideName(const std::string& name, const host::DirectoryNames* names,
                      const std::set<std::string>& chosen = {});
// The refusal: the name and that it probably holds the text of another data
// set with the same first three letters, on the message row (waits for
// Esc), and the run's error.
void RefuseTakenTextFile(std::string_view name);

// The space tests. Each walks the data file with a descriptor of its own
// (the banner up, the progress line per record), counts the records with a
// textLink other than 0 (free ones included), and compares the free space
// of the file system that holds the current directory, in KB, with what the
// texts need in the other form plus a reserve:
//   EnoughSpaceForTexts  2048 bytes per text, 50 KB reserve
//   EnoughSpaceForExt     772 bytes per text, 10 KB reserve
// False when the data file does not open (the soft failure of a record
// file) or the free space cannot be found out.
bool EnoughSpaceForTexts(std::string_view dataName);
bool EnoughSpaceForExt(std::string_view dataName);

// LIMITEDTOUNLIMITEDFILES and /UNLIMITED: extension file -> text files.
void RunLimitedToUnlimited();
// UNLIMITEDTOLIMITEDFILES and /LIMITED: text files -> a new extension file.
void RunUnlimitedToLimited();

// The state of a conversion (the extension file's descriptor), back to
// program start; an open file is closed without writing.
void ResetTextFormsState();

}  // namespace kalvost
