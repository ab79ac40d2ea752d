// How the run ended, for scripts: the result line that goes to standard
// error when the program ends ("kalvost: EXPORT: 309 lines written to
// OUT.TXT") and the exit status that KALVOST_EXIT_STATUS=1 asks for.
//
// Each command reports its own success with its counts. The dialogue
// helpers remember the step that waited last, so that a cancel names it
// without every command saying so; the file check, the storage error exit
// and the run-error exit report their errors. The screen is not touched.
// A leaf header: it includes nothing above platform/.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kalvost {

// kFindings: the job ran to its end and found what is wrong (CHECK).
enum class RunOutcome { kNone, kDone, kCancelled, kError, kFindings };

// The texts of the result lines, replaceable through the date file (see
// kFirstResultLine in resources.cpp). In a text, %1 to %9 stand for the
// arguments, and {one|more} takes "one" when the last number put in before
// it is 1, otherwise "more".
enum ResultText {
  kCancelledAt,        // %1 the step
  kLinesExported,      // %1 lines, %2 the export file
  kRecordsImported,    // %1 records, %2 the data file
  kRecordsSorted,      // %1 records, %2 the field
  kRecordsSortedInto,  // %1 records, %2 the field, %3 the new data file
  kIndexesRebuilt,     // %1 indexes, %2 the data file, %3 records
  kTextsMovedIn,       // %1 texts, %2 the extension file
  kTextsMovedOut,      // %1 texts, %2 the extension file
  kDataFileCreated,    // %1 the data file, %2 fields, %3 index files
  kMaskSaved,          // %1 the mask, %2 fields
  kFileDeleted,        // %1 the mask or transfer file, left without fields
  kMaskCopied,         // %1 the mask, %2 the copy
  kTransferSaved,      // %1 the transfer file, %2 fields mapped
  kCharSetSaved,       // %1 the table, %2 changed codes
  kFileUnchanged,      // %1 the file
  kFileSaved,          // %1 the file
  kEnvelopesSaved,     // %1 layouts
  kUnknownKeyword,
  kNoSuchField,        // %1 the field number
  kBoundsReversed,
  kSameMask,
  kLineOutsideCodePage,  // %1 the line number
  kLineNotUtf8,          // %1 the line number
  kTextFileTaken,        // after a text file's name; %1 the first 3 letters
  kLinesExportedOfInUse,  // %1 lines, %2 the export file, %3 records in use
  kStoppedJobFinished,    // %1 the job, %2 the data file
  kHalfMadeRemoved,       // %1 the data file, %2 the job that made it
  kStopNamesTheJob,       // %1 the job to run again
  kRecordsSortedKept,     // %1 records, %2 the field, %3 damaged records kept, %4 their file
  kStoppedJobUndone,      // %1 the job whose changes were undone, %2 the data file
  kNotACharTable,         // a file picked as a table holds no table line
  kCancelledNotFound,     // %1 the step, %2 the name typed last, which was not found
  kLayoutQuestion,        // choice line before a save that moves fields of a data file with records
  kMaskRowOutside,        // %1 the table row, %2 the label, %3 its row
  kMaskFieldPastRecord,   // %1 the table row, %2 the label, %3 the position it ends at
  kMaskKeyTooLong,        // %1 the table row, %2 the label, %3 the key length, %4 the field length
  kInUse,                 // after a file's name: another run holds its data set
  kNoAnswer,              // a job run from its arguments: %1 the step no argument answered
  kAnswerRefused,         // %1 the value given, %2 the step that did not take it
  kUnknownOption,         // %1 the option
  kOptionNeedsValue,      // %1 the option
  kOptionMissing,         // %1 the option or argument the job needs
  kBadOptionValue,        // %1 the option, %2 the value
  kExtraArgument,         // %1 the argument
  kRecordsWritten,        // %1 records, %2 the file (an export for other tools)
  kOptionOnlyWith,        // %1 the option, %2 what it needs ("--format csv")
  kOptionNotWith,         // %1 the option, %2 what excludes it
  kNotToStandardOutput,   // %1 the form that writes a file of its own
  kFieldWithoutLabel,     // %1 the field number: a column needs a name
  kColumnNamedTwice,      // %1 the name two columns would have
  kOutputInDataSet,       // %1 the output named, a file of the data set itself
  kCheckSound,  // %1 the data file, %2 files read
  kCheckFindings,  // %1 findings, %2 the data file
  kCheckMendBy,  // %1 the command that mends a finding
  kCheckNoMend,
  kFoundNoHeader,  // %1 bytes
  kFoundPartialTail,  // %1 bytes
  kFoundTooLong,  // %1 records
  kFoundStoredLength,  // %1 stored, %2 there
  kFoundFreeCount,  // %1 counted, %2 listed
  kFoundFreeLinkOutside,  // %1 the record (0: the header)
  kFoundFreeLoop,  // %1 the record
  kFoundUsedOnFreeList,  // %1 the record
  kFoundFreeNotListed,  // %1 records
  kFoundIndexFreeList,
  kFoundIndexMissing,
  kFoundRootOutside,  // %1 the page
  kFoundPageDamaged,  // %1 pages
  kFoundPageOrder,  // %1 pages
  kFoundTreeShape,  // %1 pages
  kFoundPageTwice,  // %1 pages
  kFoundPageUnreached,  // %1 pages
  kFoundEntryMissing,  // %1 records
  kFoundEntryFree,  // %1 entries
  kFoundEntryPastEnd,  // %1 entries
  kFoundEntryWrong,  // %1 entries
  kFoundExtLinkOutside,  // %1 records
  kFoundExtLinkFree,  // %1 records
  kFoundExtLinkTwice,  // %1 text records
  kFoundTexMissing,  // %1 records
  kFoundTexOrphan,  // %1 files
  kFoundTexShared,  // %1 the other data file
  kFoundBothForms,  // %1 files
  kFoundSortLeftover,
  kFoundTemporaries,  // %1 files
  kFoundJournal,  // %1 the job
  kCheckHelp1,  // F10 in CHECK's list
  kCheckHelp2,
  kCheckHelp3,
  kBrowseHeader,          // %1 the record number, %2 its place in the order, %3 records in use, %4 the order
  kBrowseNoRecords,       // the header bar of a browse of a data set without records
  kBrowseRecordOrder,     // the name of the record order on that bar
  kBrowseKeys,            // row 25 of a browse
  kBrowseEditKeys,        // row 25 while a record is edited
  kBrowseFindField,       // the prompt for the field a find searches
  kBrowseFindKey,         // the prompt for the text it looks for
  kBrowseNotFound,        // nothing at or after that text
  kBrowseDeleteQuestion,  // choice line: %1 the record number
  kBrowseChangedElsewhere,  // %1 the record number
  kBrowseTextTitle,       // %1 the record number
  kBrowseNoText,          // %1 the record number
  kBrowseSaved,           // %1 the record number
  kBrowseDeleted,         // %1 the record number
  kRecordsBrowsed,        // %1 records shown, %2 records written, added or deleted
  kTableImported,         // %1 records, %2 the data file, %3 values cut
  kTableImportedRenumbered,  // the same, the input's record numbers not kept
  kQuoteNotClosed,        // %1 the line number
  kTextAfterQuote,        // %1 the line number
  kColumnCount,           // %1 the line number, %2 its columns, %3 the header's
  kUnknownColumn,         // %1 the line number, %2 the name
  kColumnTwice,           // %1 the line number, %2 the name
  kNotJson,               // %1 the line number
  kNotJsonObject,         // %1 the line number
  kNotTextOrNumber,       // %1 the line number, %2 the key
  kNoHeaderLine,          // a CSV file without its header line
  kResultTextCount
};

struct ResultState {
  RunOutcome outcome = RunOutcome::kNone;
  std::string keyword;  // as typed, upper-cased; empty: no result line
  std::string text;     // done: what was done; error: the error
  std::string file;     // error: the file concerned (may be empty)
  std::string step;     // the dialogue step that waited last
  std::string notFound;  // a name that step looked for in vain (see NoteNotFound)
  bool keysRanOut = false;  // the step ended because a script's keys ran out
};

extern ResultState result;

void ResetResultState();

// A number or a text put into a result text; numbers are grouped by
// threes with spaces ("1 452").
struct ResultArg {
  ResultArg(long n);              // NOLINT: counts are passed as they are
  ResultArg(int n);               // NOLINT
  ResultArg(std::string_view s);  // NOLINT: names are passed as they are
  ResultArg(const std::string& s) : ResultArg(std::string_view(s)) {}  // NOLINT
  ResultArg(const char* s) : ResultArg(std::string_view(s)) {}         // NOLINT
  std::string text;
  long number = -1;  // -1: a text
};

std::string GroupedNumber(long n);
std::string ComposeResultText(std::string_view pattern, std::initializer_list<ResultArg> args);
// Result text `id` in the language of the resource set, composed.
std::string ResultTextOf(ResultText id, std::initializer_list<ResultArg> args);

// The step that waits now (a prompt's message, a choice line).
void NoteStep(std::string_view text);
void ReportDone(ResultText id, std::initializer_list<ResultArg> args);
// Done, and what was found is wrong: the exit status says so (3).
void ReportFindings(ResultText id, std::initializer_list<ResultArg> args);
// An error with its text (a trailing ": " is dropped) and the file.
void ReportError(std::string_view text, std::string_view file);
// Whether an error has been reported (a later success must not hide it).
bool ErrorReported();
// The step noted last showed that `name`, typed by the user, does not
// exist (the file picker's empty listing of it), and it ended with Esc;
// keysRanOut: the Esc was a script's input used up. A cancel there names
// the name; after used-up keys it is the run's error instead ("not
// found", message 8), as nobody chose to stop. NoteStep forgets it.
void NoteNotFound(std::string_view name, bool keysRanOut);
// Cancelled at the step noted last.
void ReportCancelled();
// Forgets an earlier outcome (a command whose later pass makes an earlier
// one's result moot).
void ClearOutcome();

// "kalvost: " + keyword + ": " + what happened, in code page 437; empty
// when there is nothing to report.
std::string ResultLine();
// 0 done, 1 cancelled, 2 error, 3 findings when KALVOST_EXIT_STATUS is 1;
// 0 otherwise.
int ExitStatus();

}  // namespace kalvost
