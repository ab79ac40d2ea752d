/*
 * Handles the options that print or copy something instead of running a keyword command.
 * RunInformationOption looks at the first argument alone; true means the run is dealt with, even
 * if only by an error, and false leaves the argument to the caller. For --fields the path is name
 * completion, a trial open, a lock, then FieldListLines, which loads the mask into the shared
 * shell and schema state and formats it. The usage text takes its command and option lines from
 * the command table and the job forms, so a new row there shows up without a change here.
 */
#include "shell/command_line.h"

#include <string>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/locks.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "shell/command_table.h"
#include "shell/job_arguments.h"
#include "shell/sample_copy.h"
#include "storage/index_file.h"

#ifndef KALVOST_VERSION
// Used when the build defines no version. It has to be a string literal, because --version joins
// it to "kalvost " by literal concatenation.
#define KALVOST_VERSION "0.1"
#endif

namespace kalvost {

namespace {

// The short forms of a command as --help lists them, one blank between.
std::string ShortForms(const Command& command) {
  std::string forms;
  // The blank is added only once something is in front of it: "/A" and "/B" give "/A /B", a single
  // form gets none, and no forms give an empty text.
  for (std::string_view form : command.shortForms) forms += (forms.empty() ? "" : " ") + std::string(form);
  return forms;
}

// Fills up with blanks on the right. A text as long as the width or longer comes back uncut, so it
// would touch the column after it.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void PrintUsage() {
  host::PrintPlainLine("Usage: kalvost KEYWORD", false);
  host::PrintPlainLine("       kalvost KEYWORD DATA [OPTION ...]", false);
  host::PrintPlainLine("       kalvost --fields NAME.MSK", false);
  host::PrintPlainLine("       kalvost --sample DIR", false);
  host::PrintPlainLine("       kalvost --help | --version", false);
  host::PrintPlainLine("", false);
  host::PrintPlainLine("Runs one maintenance job on a database of fixed 256-byte records in a", false);
  host::PrintPlainLine("full-screen dialogue, then ends. The keyword may be typed in either case.", false);
  host::PrintPlainLine("", false);
  // The widths follow the longest entries: a keyword of 23 characters leaves one blank in 24, and
  // "/MODIFYCHARSET" with 14 leaves one in 15. A longer keyword or list of short forms needs a
  // wider column.
  for (const Command& command : CommandTable())
    host::PrintPlainLine("  " + Padded(std::string(command.keyword), 24) + Padded(ShortForms(command), 15) +
                             std::string(command.help),
                         false);
  host::PrintPlainLine("", false);
  host::PrintPlainLine("With more arguments the job runs without the dialogue: nothing is drawn and", false);
  host::PrintPlainLine("no key is read; DATA names the data file (MASK the new mask), the options", false);
  host::PrintPlainLine("the values the dialogue would ask for:", false);
  host::PrintPlainLine("", false);
  for (const JobArgumentsForm& form : JobArgumentsForms()) {
    for (const std::string& line : JobSynopsis(form)) host::PrintPlainLine(line, false);
    for (const JobOption& o : form.options) {
      std::string name = std::string(o.name) + (o.value.empty() ? "" : " " + std::string(o.value));
      host::PrintPlainLine("    " + Padded(name, 20) + std::string(o.help), false);
    }
  }
  host::PrintPlainLine("", false);
  host::PrintPlainLine("--fields lists the fields of a mask, one per line: number, label, offset in", false);
  host::PrintPlainLine("the record text, length, type, key length and index file, separated by tabs.", false);
  host::PrintPlainLine("--sample copies the sample database (ADRESSEN) into DIR, to try the jobs on.", false);
  host::PrintPlainLine("", false);
  host::PrintPlainLine("With standard input not a terminal, keys are read from it and the last", false);
  host::PrintPlainLine("screen is printed at the end. Every job ends with one line on standard", false);
  host::PrintPlainLine("error that says what it did. KALVOST_EXIT_STATUS=1 makes the exit status", false);
  host::PrintPlainLine("0 done, 1 cancelled, 2 error; KALVOST_TEXT=utf-8 makes EXPORT write and", false);
  host::PrintPlainLine("IMPORT read UTF-8 text. See kalvost(1).", false);
}

// The mask of a name as --fields takes it: NAME.MSK, NAME (the mask of
// that name) or NAME.DTA (the data file's mask).
std::string MaskNameOf(std::string_view typed) {
  // The extension is compared in upper case, so "adr.dta" leads to the mask beside that data file
  // just as "ADR.DTA" does.
  if (UpperCase(PathExtension(typed)) == ext::kData) return SiblingName(typed, ext::kMask);
  return WithDefaultExtension(typed, ext::kMask);
}

// Why a mask could not be read, as a file tool says it.
std::string OpenProblem(int code) {
  // A file in use has no case of its own: RunFieldList tests for kInUse before it comes here.
  // Codes without a case keep their number in the text.
  switch (code) {
    case host::fileerr::kFileNotFound: case host::fileerr::kNoMoreFiles: return "no such file";
    case host::fileerr::kPathNotFound: return "no such directory";
    case host::fileerr::kAccessDenied: return "access denied";
    case host::fileerr::kAmbiguousName: return "ambiguous name: several files differ only in case";
    default: return "cannot be read (error " + std::to_string(code) + ")";
  }
}

void RunFieldList(const std::vector<std::string>& args) {
  // args[0] is the option itself. An empty name is refused here, before MaskNameOf could make a
  // file name of the extension alone.
  if (args.size() < 2 || args[1].empty()) {
    result.keyword = "--fields";
    ReportError("a mask is needed: kalvost --fields NAME.MSK", "");
    return;
  }
  std::string name = MaskNameOf(args[1]);
  host::TextFile file;
  // Opened only to learn whether the mask can be read, and closed again at once: FieldListLines
  // gives back lines and no error code, so a failure has to be caught before it.
  int code = host::OpenTextFile(file, name);
  if (code != host::fileerr::kOk) {
    result.keyword = "--fields";
    ReportError(OpenProblem(code), name);
    return;
  }
  host::CloseTextFile(file);
  // A reader of the mask: a mask job that is saving it holds it exclusively,
  // and a script is told rather than given a mask being changed.
  host::FileLock lock;
  code = host::LockFile(name, false, lock);
  if (code != host::fileerr::kOk) {
    result.keyword = "--fields";
    ReportError(code == host::fileerr::kInUse ? "in use by another program" : OpenProblem(code), name);
    return;
  }
  // FieldListLines reads the file itself, so the lock must be held across this call. The early
  // returns above need no unlock, as none of them got the lock.
  for (const std::string& line : FieldListLines(name)) host::PrintPlainLine(line, false);
  host::Unlock(lock);
}

}  // namespace

std::vector<std::string> FieldListLines(const std::string& maskName) {
  // The program's own reader, so that the offsets are those every command
  // reads the records with.
  shell.maskName = maskName;
  // Starting from an empty table means that whatever the read does not fill is empty, not left
  // over from an earlier mask. The call replaces shell.maskName and schema.currentMask and does
  // not restore them.
  schema.currentMask = MaskTable{};
  ReadCurrentMask();
  const std::string dataName = SiblingName(maskName, ext::kData);
  std::vector<std::string> lines;
  const MaskTable& mask = schema.currentMask;
  for (int i = 1; i <= mask.fieldCount; ++i) {
    const MaskField& f = mask.fields[static_cast<std::size_t>(i)];
    // Each text on its own, so that a tab in a label is no column break.
    std::string label = host::Cp437ToTerminalText(f.label.view());
    // Only a field with a key length above 0 has an index file; the "-" keeps the number of
    // columns the same on every line.
    std::string index = f.keyLength > 0 ? host::Cp437ToTerminalText(IndexNameOf(dataName, i)) : "-";
    lines.push_back(IntToStr(i) + "\t" + label + "\t" + IntToStr(f.textOffset) + "\t" + IntToStr(f.length) + "\t" +
                    IntToStr(f.fieldType) + "\t" + IntToStr(f.keyLength) + "\t" + index);
  }
  return lines;
}

bool RunInformationOption(const std::vector<std::string>& args) {
  // Without arguments this is an empty view, which matches none of the tests below, so the result
  // is false.
  std::string_view argument = args.empty() ? std::string_view() : std::string_view(args[0]);
  if (argument == "--fields") {
    RunFieldList(args);
    return true;
  }
  if (argument == "--sample") {
    RunSampleCopy(args);
    return true;
  }
  // Options are compared exactly, in lower case: "--HELP" is not help but falls through to the
  // unknown option below.
  if (argument == "--help" || argument == "-h") {
    PrintUsage();
    return true;
  }
  if (argument == "--version") {
    host::PrintPlainLine("kalvost " KALVOST_VERSION, false);
    return true;
  }
  // Any other option is no keyword: it is said as what it is.
  if (argument.size() > 1 && argument[0] == '-') {
    // This test has to stay behind the known options, since they start with "-" too. A lone "-"
    // has length 1, does not count as an option and gives false.
    result.keyword = std::string(argument);
    ReportError("unknown option; see kalvost --help", "");
    return true;
  }
  return false;
}

}  // namespace kalvost
