/*
 * Ties the command words to the routines that run them. CommandTable holds one row per command,
 * KeywordTable flattens the rows into single words, and RunKeyword searches that flat list and
 * calls the routine. Both lists are built on first use and then kept. A command that shall also
 * run from arguments needs a form in shell/job_arguments.cpp under the same long keyword.
 */
#include "shell/command_table.h"

#include "browse/browse_command.h"
#include "envelopes/envelope.h"
#include "exchange/export.h"
#include "exchange/import.h"
#include "exchange/transfer.h"
#include "maintenance/check_command.h"
#include "maintenance/index_rebuild.h"
#include "maintenance/text_forms.h"
#include "masks/mask_commands.h"
#include "sorting/sort_commands.h"
#include "tables/char_table.h"

namespace kalvost {

// The reference stays valid until the program ends, and the views in the rows point to string
// literals, so callers may keep either.
const std::vector<Command>& CommandTable() {
  // Every command has a German or descriptive keyword and a short form with
  // a leading slash, except the envelope commands.
  static const std::vector<Command> table = {
      {"EXPORT", {"/EXPORT"}, RunExport, "write records as delimited text"},
      {"IMPORT", {"/IMPORT"}, RunImport, "read delimited text into a data file"},
      {"DATEISORTIEREN", {"/SORT"}, RunSortInPlace, "sort a data file in place"},
      {"RESTOREINDEX", {"/RESTORE"}, RunRestoreIndex, "rebuild the index files"},
      {"UNLIMITEDTOLIMITEDFILES", {"/LIMITED"}, RunUnlimitedToLimited, "texts: .TEX files into .EXT"},
      {"LIMITEDTOUNLIMITEDFILES", {"/UNLIMITED"}, RunLimitedToUnlimited, "texts: .EXT into .TEX files"},
      {"MAKENEWDATAFILE", {"/NEW"}, RunNewDataFile, "create a new data file from a mask"},
      {"MASKEMODIFIZIEREN", {"/MODIFYMASK"}, RunModifyMask, "change a mask"},
      {"MASKEKOPIEREN", {"/COPYMASK"}, RunCopyMask, "copy a mask"},
      {"TRANSFERFILEERSTELLEN", {"/TRANSFERFILE"}, RunTransferFile, "map fields between two masks"},
      {"INNEUEDATEISORTIEREN", {"/SORTINTO"}, RunSortInto, "sort a range into a new file"},
      {"MAKECHARSET", {"/MAKECHARSET"}, RunMakeCharSet, "create a character translation table"},
      {"MODIFYCHARSET", {"/MODIFYCHARSET"}, RunModifyCharSet, "change a character translation table"},
      {"EDITMASK", {"/EDITMASK"}, RunEditMask, "edit the header lines of a mask"},
      {"MAKEENVELOPE", {}, RunMakeEnvelope, "create an envelope layout"},
      {"MODIFYENVELOPE", {}, RunModifyEnvelope, "change an envelope layout"},
      {"BROWSE", {"/BROWSE"}, RunBrowse, "look at, find, change and delete records"},
      {"", {"/ENVELOPE"}, RunEnvelopeMenu, "make or change layouts, repeatedly"},
      {"CHECK", {"/CHECK"}, RunCheck, "tell whether a data set is sound, change nothing"},
  };
  return table;
}

// The row of EXPORT becomes two entries, "EXPORT" and then "/EXPORT", both with the same routine.
const std::vector<KeywordEntry>& KeywordTable() {
  static const std::vector<KeywordEntry> keywords = [] {
    std::vector<KeywordEntry> list;
    for (const Command& command : CommandTable()) {
      // A command without a long keyword must not make "" a keyword.
      if (!command.keyword.empty()) list.push_back({command.keyword, command.run});
      // A command with no short forms, such as MAKEENVELOPE, adds nothing here.
      for (std::string_view shortForm : command.shortForms) list.push_back({shortForm, command.run});
    }
    return list;
  }();
  return keywords;
}

// The loop does not stop at a match, so a word listed twice would run both routines; keep keywords
// unique. An entry without a routine is passed over and does not count as known. The empty keyword
// matches nothing, because KeywordTable leaves it out.
bool RunKeyword(std::string_view keyword) {
  bool known = false;
  for (const KeywordEntry& entry : KeywordTable()) {
    if (entry.keyword == keyword && entry.run != nullptr) {
      known = true;
      entry.run();
    }
  }
  return known;
}

}  // namespace kalvost
