/*
 * Turns the arguments of a job into the answers its dialogue would otherwise ask for.
 * TakeJobArguments finds the form of the keyword, ReadArguments sorts the words into a subject and
 * option values, and the form's fill function checks them and queues them in the shared answers
 * under the message number of each step. The --format variants of EXPORT and IMPORT put most
 * values into state of their own instead. ReportUnansweredStep is for after the job and names the
 * step that got no usable answer. The table in Forms also supplies the synopsis and the option
 * list of the usage text.
 */
#include "shell/job_arguments.h"

#include <map>
#include <optional>
#include <vector>
#include <string>

#include "console/answers.h"
#include "console/file_lookup.h"
#include "exchange/formatted_export.h"
#include "exchange/record_values.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "shell/command_table.h"

namespace kalvost {

namespace {

// The message numbers of the steps the options answer.
constexpr int kPickDataFile = 14;     // "Datendatei wählen"
constexpr int kNewFileName = 15;      // "Name der neuen Datei" (also the target mask's picker)
constexpr int kPickMask = 16;         // "Maske bzw. Zieldatei wählen"
// The same number as kNewFileName, so both share one queue of answers. That works because no fill
// function uses both names.
constexpr int kPickMaskTarget = 15;   // the target mask's picker of the sort into a new file
constexpr int kFieldNumber = 19;
constexpr int kLowerBound = 21;
constexpr int kUpperBound = 22;
constexpr int kInput = 38;            // "Eingabe": the template, then the separator
constexpr int kPickTextFile = 39;
constexpr int kConfirm = 49;          // "J=Ja, ausführen  ESC=Abbruch"
constexpr int kEditOrEnd = 43;        // "W=Weiter bearbeiten  B=Beenden"

// The words of one command line, sorted but not yet checked. An option without a value is stored
// with an empty text, so presence is asked with Has, not by looking at the value. An option given
// twice keeps the later value.
struct Arguments {
  std::string subject;                        // the data file or the mask
  std::map<std::string, std::string> values;  // by option name
  bool Has(std::string_view option) const { return values.count(std::string(option)) > 0; }
  // Throws std::out_of_range when the option was not given, so Has or Require must come first.
  const std::string& Value(std::string_view option) const { return values.at(std::string(option)); }
};

// Answers to the same message queue up in the order of the calls, so the calls must follow the
// order in which the job asks. An entry of nullopt is kept apart from an empty text.
void Answer(int message, std::optional<std::string> text) { answers.lines[message].push_back(std::move(text)); }

// A number of 1 to 20 (a field), or the error.
bool FieldNumber(const Arguments& a, std::string_view option) {
  const std::string& v = a.Value(option);
  // At most two digits are let through before StrToInt, so no input can overflow it. "7" and "07"
  // pass; "0", "21", "-1" and "1a" are refused.
  bool digits = !v.empty() && v.size() <= 2 && v.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || StrToInt(v) < 1 || StrToInt(v) > kMaxFields) {
    ReportError(ResultTextOf(kBadOptionValue, {option, v}), "");
    return false;
  }
  return true;
}

// Tests presence alone; what the value may be is left to the caller.
bool Require(const Arguments& a, std::string_view option) {
  if (a.Has(option)) return true;
  ReportError(ResultTextOf(kOptionMissing, {option}), "");
  return false;
}

// Every field of the mask of the data file, in order, as an export
// template ("1/2/3/"); "/" when the mask cannot be read.
std::string EveryFieldTemplate(const std::string& dataName) {
  // The job has not started yet, so the shared shell names and the current mask are borrowed to
  // read the field count. A mask of three fields gives "1/2/3/".
  DeriveDataNames(dataName);
  std::string text;
  if (LookUpFile(shell.maskName.view()) == host::fileerr::kOk) {
    ReadCurrentMask();
    for (int i = 1; i <= schema.currentMask.fieldCount; ++i) text += IntToStr(i) + "/";
    schema.currentMask = MaskTable{};
  }
  // Both names are emptied whether or not the mask was found, so the job does not start with names
  // set here.
  shell.dataName.clear();
  shell.maskName.clear();
  return text.empty() ? "/" : text;
}

// The data file as named, with ".DTA" where its last part has no extension.
std::string DataFileOf(const Arguments& a) { return WithDefaultExtension(a.subject, ext::kData); }

// Shared by the forms whose only answer is the data file: RESTOREINDEX, CHECK, the two text
// conversions and BROWSE.
bool FillRestoreIndex(const Arguments& a) {
  Answer(kPickDataFile, DataFileOf(a));
  return true;
}

// The result is always false, so that a fill function can report and fail in one return statement.
bool Refuse(ResultText why, std::string_view option, std::string_view what) {
  ReportError(ResultTextOf(why, {option, what}), "");
  return false;
}

// The options of the forms for other tools (--format), read into the
// export's state; the job then needs no dialogue step but the data file.
bool FillFormattedExport(const Arguments& a) {
  using exchange::ExportFormat;
  exchange::FormattedExportState& f = exchange::formattedExport;
  // The form is compared in upper case, so "csv" and "CSV" are the same; the error text quotes it
  // as typed.
  const std::string format = UpperCase(a.Value("--format"));
  if (format == "CSV") {
    f.format = ExportFormat::kCsv;
  } else if (format == "JSONL") {
    f.format = ExportFormat::kJsonLines;
  } else if (format == "SQLITE") {
    f.format = ExportFormat::kSqlite;
  } else {
    return Refuse(kBadOptionValue, "--format", a.Value("--format"));
  }
  const std::string_view named = f.format == ExportFormat::kCsv       ? "--format csv"
                                 : f.format == ExportFormat::kJsonLines ? "--format jsonl"
                                                                        : "--format sqlite";
  // What only the CSV form has, and what only the delimited text has.
  for (std::string_view option : {"--no-header", "--separator", "--encoding"})
    if (a.Has(option) && f.format != ExportFormat::kCsv) return Refuse(kOptionNotWith, option, named);
  // A selection through an index field belongs to the delimited text alone, so all three forms
  // refuse these options.
  for (std::string_view option : {"--field", "--from", "--to"})
    if (a.Has(option)) return Refuse(kOptionNotWith, option, "--format");
  if (!Require(a, "--out")) return false;
  f.out = a.Value("--out");
  if (f.out.empty()) return Refuse(kBadOptionValue, "--out", f.out);
  // A SQLite database has to be a file that can be read and written at any position, which a
  // stream is not; "-" is left to csv and jsonl.
  if (f.format == ExportFormat::kSqlite && f.out == "-") {
    ReportError(ResultTextOf(kNotToStandardOutput, {named}), "");
    return false;
  }
  if (a.Has("--template")) {
    f.templateText = a.Value("--template");
    // Only the verdict of TemplateFields counts here; the list of fields it fills is dropped, and
    // the export gets the template as text.
    std::vector<int> fields;
    if (f.templateText.empty() || !exchange::TemplateFields(f.templateText, kMaxFields, fields))
      return Refuse(kBadOptionValue, "--template", f.templateText);
  }
  if (a.Has("--separator")) {
    // A tab or a printable ASCII character passes. A byte above 126 fails whether char is signed
    // or not, as it is then either negative or not below 127.
    const std::string& s = a.Value("--separator");
    // One character of its own: never the quote or a line end, nor a
    // byte of a character of more than one.
    bool one = s.size() == 1 && (s[0] == '\t' || (s[0] >= 32 && s[0] < 127)) && s[0] != '"';
    if (!one) return Refuse(kBadOptionValue, "--separator", s);
    f.separator = s[0];
  }
  if (a.Has("--encoding")) {
    const std::string encoding = UpperCase(a.Value("--encoding"));
    // Only CP437 changes the flag. The two spellings of UTF-8 and a missing option rely on the
    // value that ResetFormattedExportState has set.
    if (encoding == "CP437") {
      f.utf8 = false;
    } else if (encoding != "UTF-8" && encoding != "UTF8") {
      return Refuse(kBadOptionValue, "--encoding", a.Value("--encoding"));
    }
  }
  f.header = !a.Has("--no-header");
  f.withNumber = a.Has("--with-number");
  f.withTexts = a.Has("--with-texts");
  // Set after the last check, so that a command line refused above does not get as far as
  // requesting this export.
  f.requested = true;
  Answer(kPickDataFile, DataFileOf(a));
  answers.replaceOutput = a.Has("--force");
  return true;
}

bool FillExport(const Arguments& a) {
  // Has to come before the branch: the plain export must not find values of a formatted one, and
  // FillFormattedExport sets only what the options name.
  exchange::ResetFormattedExportState();
  if (a.Has("--format")) return FillFormattedExport(a);
  for (std::string_view option : {"--no-header", "--encoding", "--with-number", "--with-texts"})
    if (a.Has(option)) return Refuse(kOptionOnlyWith, option, "--format");
  if (!Require(a, "--out")) return false;
  // A bound means nothing without the field it applies to. --field is known to be missing here, so
  // Require reports it and gives false.
  if (!a.Has("--field") && (a.Has("--from") || a.Has("--to"))) return Require(a, "--field");
  if (a.Has("--field") && !FieldNumber(a, "--field")) return false;
  Answer(kPickDataFile, DataFileOf(a));
  const std::string& out = a.Value("--out");
  Answer(kNewFileName, out);
  answers.replaceOutput = a.Has("--force");
  // Template and separator answer the same message, so the template must be queued first. With no
  // --template the mask is read now to name every field.
  Answer(kInput, a.Has("--template") ? a.Value("--template") : EveryFieldTemplate(DataFileOf(a)));
  Answer(kInput, a.Has("--separator") ? a.Value("--separator") : std::string(";"));
  if (a.Has("--field")) {
    Answer(kFieldNumber, a.Value("--field"));
    // A bound that was not given is queued as nullopt, not as an empty text; the branch for all
    // records below uses empty texts.
    Answer(kLowerBound, a.Has("--from") ? std::optional(a.Value("--from")) : std::nullopt);
    Answer(kUpperBound, a.Has("--to") ? std::optional(a.Value("--to")) : std::nullopt);
  } else {
    // Every record: no bound, and the walk in record order.
    answers.recordOrder = true;
    // The three steps get their entries here too, so the number of queued answers does not depend
    // on --field.
    Answer(kFieldNumber, std::nullopt);
    Answer(kLowerBound, "");
    Answer(kUpperBound, "");
  }
  return true;
}

// "1:3,2:1": column 1 into field 3, column 2 into field 1 (0: not read).
bool ReadColumnMap(const std::string& text) {
  std::size_t at = 0;
  // The test is <= so that an empty last pair is still looked at: after "1:3," the position equals
  // the length, the pair is empty and the map is refused. An empty text fails in the same way.
  while (at <= text.size()) {
    std::size_t end = text.find(',', at);
    std::string pair = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    std::size_t colon = pair.find(':');
    // Gives -1 for whatever is not a number from low to kMaxFields. The limit of two digits keeps
    // StrToInt from overflowing.
    auto number = [](std::string_view s, int low) {
      bool ok = !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string_view::npos;
      int n = ok ? StrToInt(s) : -1;
      return n >= low && n <= kMaxFields ? n : -1;
    };
    // A column starts at 1, while a field may be 0. In "1:3,2:1" the first pair has its colon at
    // position 1 and gives column 1 and field 3; the search then goes on at position 4.
    int column = colon == std::string::npos ? -1 : number(std::string_view(pair).substr(0, colon), 1);
    int field = colon == std::string::npos ? -1 : number(std::string_view(pair).substr(colon + 1), 0);
    if (column < 0 || field < 0) {
      ReportError(ResultTextOf(kBadOptionValue, {"--map", text}), "");
      return false;
    }
    // Pairs are stored as they are read, so a column named twice keeps its last field, and pairs
    // in front of a bad one are already in the map when false is returned.
    answers.columnMap[column] = field;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return true;
}

// IMPORT --format: a CSV or JSON Lines table, which has no dialogue: the
// values go to the table import as they are.
bool FillTableImport(const Arguments& a, const std::string& in) {
  std::string format = a.Value("--format");
  // Only A to Z are changed, whatever the locale. The errors quote the option as it was typed, not
  // this lowered copy.
  for (char& c : format) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (format != "csv" && format != "jsonl") {
    ReportError(ResultTextOf(kBadOptionValue, {"--format", a.Value("--format")}), "");
    return false;
  }
  std::string encoding = a.Has("--encoding") ? a.Value("--encoding") : std::string("utf-8");
  for (char& c : encoding) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Brings both spellings to one, so that the tests below need to know only "utf-8".
  if (encoding == "utf8") encoding = "utf-8";
  if (encoding != "utf-8" && encoding != "cp437") {
    ReportError(ResultTextOf(kBadOptionValue, {"--encoding", a.Value("--encoding")}), "");
    return false;
  }
  // A JSON line is UTF-8, and its keys name the fields: no separator, no
  // column numbers, no other code page.
  for (std::string_view option : {"--separator", "--map", "--encoding"}) {
    // With csv all three options are allowed. With jsonl only an --encoding that says UTF-8
    // passes, as it asks for what holds anyway: "--format jsonl --encoding utf8" is accepted,
    // cp437 is refused.
    const bool makesSense = format == "csv" || (option == "--encoding" && encoding == "utf-8");
    if (a.Has(option) && !makesSense) {
      ReportError(ResultTextOf(kOptionNotWith, {option, "--format " + format}), "");
      return false;
    }
  }
  // The quote encloses values in CSV, so it cannot separate them as well.
  if (a.Has("--separator") && a.Value("--separator") == "\"") {
    ReportError(ResultTextOf(kBadOptionValue, {"--separator", a.Value("--separator")}), "");
    return false;
  }
  answers.importFormat = format;
  answers.importFile = in;
  answers.importData = DataFileOf(a);
  // Taking the first character needs a separator that is not empty; FillImport has checked that it
  // is exactly one byte. The default here is a comma, unlike the semicolon of the dialogue's text
  // form.
  answers.importSeparator = a.Has("--separator") ? a.Value("--separator")[0] : ',';
  answers.importCp437 = encoding == "cp437";
  return true;
}

bool FillImport(const Arguments& a) {
  if (!Require(a, "--in")) return false;
  // Checked for both kinds of import, before they part below: exactly one byte, and not a blank.
  if (a.Has("--separator") && (a.Value("--separator").size() != 1 || a.Value("--separator") == " ")) {
    ReportError(ResultTextOf(kBadOptionValue, {"--separator", a.Value("--separator")}), "");
    return false;
  }
  if (a.Has("--encoding") && !a.Has("--format")) {
    ReportError(ResultTextOf(kOptionOnlyWith, {"--encoding", "--format"}), "");
    return false;
  }
  if (a.Has("--map") && !ReadColumnMap(a.Value("--map"))) return false;
  std::string in = a.Value("--in");
  // Standard input is read only after the checks above, so an error they find is reported without
  // waiting for input. Afterwards both kinds of import use the file that "in" names.
  if (in == "-") {
    int code = host::SpoolStandardInput(in);
    if (code != host::fileerr::kOk) {
      // The error names "-", which is what the user typed, since the call may have changed "in".
      ReportError(Message(FileStatusMessage(code)), "-");
      return false;
    }
  }
  if (a.Has("--format")) return FillTableImport(a, in);
  Answer(kPickTextFile, in);
  // The dialogue asks for the mask: the data file's sibling.
  Answer(kPickMask, SiblingName(DataFileOf(a), ext::kMask));
  Answer(kInput, a.Has("--separator") ? std::optional(a.Value("--separator")) : std::nullopt);
  // Choices are looked up by the text of the message, not by its number, and count from 1: here 1
  // is "J=Ja".
  answers.choices[Message(kConfirm)] = 1;
  return true;
}

bool FillSortInPlace(const Arguments& a) {
  // The order matters: FieldNumber reads the value without asking whether it is there, so Require
  // must fail first when --field is missing.
  if (!Require(a, "--field") || !FieldNumber(a, "--field")) return false;
  Answer(kPickDataFile, DataFileOf(a));
  Answer(kFieldNumber, a.Value("--field"));
  return true;
}

bool FillSortInto(const Arguments& a) {
  if (!Require(a, "--target") || !Require(a, "--field") || !FieldNumber(a, "--field")) return false;
  // In this job message 16 is answered with the source data file and message 15 with the target
  // mask.
  Answer(kPickMask, DataFileOf(a));
  Answer(kPickMaskTarget, WithDefaultExtension(a.Value("--target"), ext::kMask));
  Answer(kFieldNumber, a.Value("--field"));
  Answer(kLowerBound, a.Has("--from") ? std::optional(a.Value("--from")) : std::nullopt);
  Answer(kUpperBound, a.Has("--to") ? std::optional(a.Value("--to")) : std::nullopt);
  return true;
}

bool FillNewDataFile(const Arguments& a) {
  if (!Require(a, "--from")) return false;
  Answer(kPickMask, WithDefaultExtension(a.Value("--from"), ext::kMask));
  // The subject is the mask to be created and --from the one it is copied from; in the sort and
  // export forms --from is a lower bound instead.
  Answer(kNewFileName, WithDefaultExtension(a.subject, ext::kMask));
  // The copy is left as it is: the editor ends at once.
  answers.choices[Message(kEditOrEnd)] = 2;
  return true;
}

// A form as the usage text shows it, together with the function that turns its options into
// answers. The function gives false after it has reported an error.
struct JobForm {
  JobArgumentsForm form;
  bool (*fill)(const Arguments&);
};

// The order is that of the usage text. Each keyword must equal a long keyword in CommandTable, or
// FormOf will not find the form. An option with an empty value text is a flag. The mark for a
// required option only drops the brackets in the synopsis; the fill function has to insist on it
// with Require, so change both together.
const std::vector<JobForm>& Forms() {
  static const std::vector<JobForm> forms = {
      {{"EXPORT",
        "DATA",
        {{"--out", "FILE", "the export file; - for standard output", true},
         {"--template", "FIELDS", "fields closed by / (+ joins); default: all"},
         {"--separator", "TEXT", "between the columns; default ; (csv: ,)"},
         {"--field", "N", "selection field (index order); default: all records"},
         {"--from", "TEXT", "lower bound of the selection field"},
         {"--to", "TEXT", "upper bound of the selection field"},
         {"--force", "", "replace an existing export file"},
         {"--format", "FORM", "csv, jsonl or sqlite: a file for other tools"},
         {"--no-header", "", "csv: no line of the column names"},
         {"--encoding", "NAME", "csv: utf-8 (default) or cp437"},
         {"--with-number", "", "csv: the record number first"},
         {"--with-texts", "", "csv, jsonl: the per-record text last"}}},
       FillExport},
      {{"IMPORT",
        "DATA",
        {{"--in", "FILE", "the text file; - for standard input", true},
         {"--separator", "C", "between the columns; default ; (csv: ,)"},
         {"--map", "K:N,...", "column K into field N (0: none); default: k into k"},
         {"--format", "FMT", "csv or jsonl: columns named by the labels"},
         {"--encoding", "ENC", "of a --format csv file: utf-8 (default) or cp437"}}},
       FillImport},
      {{"DATEISORTIEREN", "DATA", {{"--field", "N", "the field to sort by", true}}}, FillSortInPlace},
      {{"RESTOREINDEX", "DATA", {}}, FillRestoreIndex},
      {{"CHECK", "DATA", {}}, FillRestoreIndex},
      {{"UNLIMITEDTOLIMITEDFILES", "DATA", {}}, FillRestoreIndex},
      {{"LIMITEDTOUNLIMITEDFILES", "DATA", {}}, FillRestoreIndex},
      // The data file only: the browse is a dialogue from there on.
      {{"BROWSE", "DATA", {}}, FillRestoreIndex},
      {{"MAKENEWDATAFILE", "MASK", {{"--from", "MASK", "the mask the new one is copied from", true}}},
       FillNewDataFile},
      {{"INNEUEDATEISORTIEREN",
        "DATA",
        {{"--target", "MASK", "the mask of the new data file", true},
         {"--field", "N", "the field to sort by", true},
         {"--from", "TEXT", "lower bound of the field"},
         {"--to", "TEXT", "upper bound of the field"}}},
       FillSortInto},
  };
  return forms;
}

// The form of a keyword as typed (any case, long or short).
const JobForm* FormOf(std::string_view typed) {
  // "/export" becomes "/EXPORT", which is a short form in the row of EXPORT, and that row's long
  // keyword leads to the form. A command without a form, such as MAKECHARSET, ends in nullptr, and
  // so does an empty word.
  std::string keyword = UpperCase(typed);
  for (const Command& c : CommandTable()) {
    bool named = c.keyword == keyword;
    for (std::string_view s : c.shortForms) named = named || s == keyword;
    if (!named) continue;
    for (const JobForm& f : Forms())
      if (f.form.keyword == c.keyword) return &f;
  }
  return nullptr;
}

// Option names are compared exactly, so their case counts, unlike that of the keyword. The pointer
// leads into the static table and stays valid.
const JobOption* OptionOf(const JobForm& form, std::string_view name) {
  for (const JobOption& o : form.form.options)
    if (o.name == name) return &o;
  return nullptr;
}

// Sorts the words behind the keyword into options and the one subject, in any order. Whether an
// option's value makes sense is left to the fill function. After an error has been reported, the
// part already read remains in the result.
bool ReadArguments(const JobForm& form, const std::vector<std::string>& args, Arguments& a) {
  bool subjectSeen = false;
  bool optionsEnd = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After the first "--" every word is taken as the subject, so a file name that starts with a
    // dash can be given.
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    if (!optionsEnd && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // The first "=" divides name and value, so "--out=a=b" has the value "a=b". Without one,
      // substr takes the whole word as the name.
      std::size_t eq = arg.find('=');
      std::string name = arg.substr(0, eq);
      const JobOption* option = OptionOf(form, name);
      if (option == nullptr) {
        ReportError(ResultTextOf(kUnknownOption, {name}), "");
        return false;
      }
      if (option->value.empty()) {
        // A flag takes no value: "--force=1" is refused, and so is "--force=" with nothing behind
        // it.
        if (eq != std::string::npos) {
          ReportError(ResultTextOf(kBadOptionValue, {name, arg.substr(eq + 1)}), "");
          return false;
        }
        a.values[name] = "";
      } else if (eq != std::string::npos) {
        a.values[name] = arg.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        // The next word is taken whatever it looks like, so "--out -" works and a value may start
        // with a dash. The increment keeps the loop from reading it again as an argument.
        a.values[name] = args[++i];
      } else {
        ReportError(ResultTextOf(kOptionNeedsValue, {name}), "");
        return false;
      }
      continue;
    }
    // A single dash with letters is no option here. A lone "-" passes this test and becomes the
    // subject.
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      ReportError(ResultTextOf(kUnknownOption, {arg}), "");
      return false;
    }
    if (subjectSeen) {
      ReportError(ResultTextOf(kExtraArgument, {arg}), "");
      return false;
    }
    a.subject = arg;
    subjectSeen = true;
  }
  // An empty subject counts as missing; the error names it as the form does, DATA or MASK.
  if (!subjectSeen || a.subject.empty()) {
    ReportError(ResultTextOf(kOptionMissing, {form.form.subject}), "");
    return false;
  }
  return true;
}

}  // namespace

// A copy of the forms without their fill functions, made once, so that those stay private to this
// file.
const std::vector<JobArgumentsForm>& JobArgumentsForms() {
  static const std::vector<JobArgumentsForm> forms = [] {
    std::vector<JobArgumentsForm> out;
    for (const JobForm& f : Forms()) out.push_back(f.form);
    return out;
  }();
  return forms;
}

std::vector<std::string> JobSynopsis(const JobArgumentsForm& form) {
  // Folded at 79 columns, the further lines indented.
  std::vector<std::string> lines{"kalvost " + std::string(form.keyword) + " " + std::string(form.subject)};
  for (const JobOption& o : form.options) {
    std::string part(o.name);
    if (!o.value.empty()) part += " " + std::string(o.value);
    if (!o.required) part = "[" + part + "]";
    // The 1 is the blank in front of the part. For EXPORT the line is 69 characters long after
    // --separator; "[--field N]" would make it 81, so it opens the next line.
    if (lines.back().size() + 1 + part.size() > 79) lines.emplace_back("       ");
    lines.back() += " " + part;
  }
  return lines;
}

// A keyword on its own gives false and leaves the job to the dialogue; so does a command that has
// no form, even with more arguments.
bool JobFromArguments(const std::vector<std::string>& args) {
  return args.size() > 1 && FormOf(args[0]) != nullptr;
}

bool JobKeepsDialogue(const std::vector<std::string>& args) {
  const JobForm* form = JobFromArguments(args) ? FormOf(args[0]) : nullptr;
  // Comparing the long keyword is enough, as FormOf has already resolved "/browse" and the like to
  // the same form.
  return form != nullptr && form->form.keyword == "BROWSE";
}

// Reads args[0] unchecked and gives false without a report when the keyword has no form, so
// JobFromArguments should have said yes first. Every other false comes with a reported error.
bool TakeJobArguments(const std::vector<std::string>& args) {
  const JobForm* form = FormOf(args[0]);
  Arguments a;
  // Answers of an earlier run are dropped before the new ones are queued. The active mark is set
  // before anything is read and stays set when an argument is refused.
  answers = AnswerState{};
  answers.active = true;
  if (form == nullptr || !ReadArguments(*form, args, a)) return false;
  return form->fill(a);
}

void ReportUnansweredStep() {
  if (!answers.active) return;
  // A refused answer is the more exact reason, so it is reported in place of the general message
  // about a missing answer.
  if (!answers.refusedAnswer.empty()) {
    ReportError(ResultTextOf(kAnswerRefused, {answers.refusedAnswer, answers.refusedStep}), "");
    return;
  }
  // Only a run without an outcome or a cancelled one is explained by a missing answer; any other
  // outcome stands as it is.
  if (result.outcome == RunOutcome::kNone || result.outcome == RunOutcome::kCancelled)
    ReportError(ResultTextOf(kNoAnswer, {result.step}), "");
}

}  // namespace kalvost
