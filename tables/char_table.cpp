#include "tables/char_table.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"

namespace kalvost {

CharTableState charTables;

namespace {

constexpr int kFirstCode = 32;
constexpr int kLastCode = 255;

void SetIdentity() {
  for (int c = 0; c <= kLastCode; ++c)
    charTables.charTable[static_cast<std::size_t>(c)] = std::string(1, static_cast<char>(c));
}

DosString<2>& Entry(int c) { return charTables.charTable[static_cast<std::size_t>(c)]; }

// "code:replacement": true when the line holds a ":" after its first
// character; code is the number before the first ":" (0 when it is none),
// replacement the text after it. The caller checks the code's range.
bool SplitEntryLine(std::string_view line, int& code, std::string_view& replacement) {
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  code = StrToInt(line.substr(0, colon));
  replacement = line.substr(colon + 1);
  return true;
}

bool InTable(int c) { return c >= kFirstCode && c <= kLastCode; }

// The typed name with ".SET" appended unless its last part holds ".SET".
// Names on this system may be lower case: "codes.set" already holds it, and
// an appended extension takes the case of the typed name (codes.set,
// CODES.SET).
std::string CharSetFileName(std::string_view typed) {
  if (UpperCase(PathLastPart(typed)).find(ext::kCharSet) != std::string::npos) return std::string(typed);
  return std::string(typed) + ExtensionLike(typed, ext::kCharSet);
}

// Writes the changed entries in ascending order of their codes. A table that
// cannot be created is reported with the file check's numbers; a write that
// fails is a run-time error. Either way the old file stays as it was, since
// a created file replaces it only when it is closed successfully.
void SaveCharTable() {
  host::TextFile file;
  int code = host::CreateTextFile(file, shell.charSetName.view());
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, shell.charSetName.view());
    return;
  }
  int changed = 0;
  for (int c = kFirstCode; c <= kLastCode; ++c) {
    if (IsIdentityEntry(c)) continue;
    host::WriteTextLine(file, IntToStr(c) + ":" + Entry(c).str());
    ++changed;
  }
  host::CloseTextFile(file);
  ReportDone(kCharSetSaved, {shell.charSetName.view(), changed});
}

}  // namespace

void ResetCharTableState() { SetIdentity(); }

bool IsIdentityEntry(int c) { return Entry(c).size() == 1 && Byte(Entry(c)[0]) == c; }

GridPlace CharTablePlace(int c) {
  // Columns of 21 codes from row 3; the fourth column moves one to the left
  // at code 100 so that the colons stay aligned, and the last one holds 14.
  struct Column {
    int first;
    int column;
  };
  static constexpr Column kColumns[] = {{32, 3},   {53, 10},  {74, 16},  {95, 23},  {100, 22}, {116, 29},
                                        {137, 36}, {158, 43}, {179, 50}, {200, 57}, {221, 64}, {242, 71}};
  const Column* at = std::prev(std::upper_bound(std::begin(kColumns), std::end(kColumns), c,
                                                [](int code, const Column& col) { return code < col.first; }));
  // 100-115 continue the rows of 95-99.
  int first = at->first == 100 ? 95 : at->first;
  return {3 + c - first, at->column};
}

std::string CharTableEntryText(int c) {
  const DosString<2>& entry = Entry(c);
  std::string code = IntToStr(c);
  return code + (!IsIdentityEntry(c) && entry.size() == 2 ? ":" : ": ") + entry.str();
}

CharTableLoad LoadCharTable() {
  SetIdentity();
  CharTableLoad load;
  host::TextFile file;
  load.code = host::OpenTextFile(file, shell.charSetName.view());
  if (load.code != host::fileerr::kOk) return load;
  bool setsACode = false;
  bool otherLines = false;
  while (!host::TextEof(file)) {
    // Only the first 80 characters count; the rest of a long line (a file
    // without line ends) is passed over, not held.
    DosString<80> line = host::ReadTextLine(file, 80);
    int c = 0;
    std::string_view replacement;
    if (SplitEntryLine(line.view(), c, replacement) && InTable(c)) {
      Entry(c) = replacement;
      setsACode = true;
    } else if (line.view().find_first_not_of(' ') != std::string_view::npos) {
      otherLines = true;
    }
  }
  host::CloseTextFile(file);
  load.isTable = setsACode || !otherLines;
  return load;
}

void ShowCharTable() {
  for (int c = kFirstCode; c <= kLastCode; ++c) {
    GridPlace place = CharTablePlace(c);
    std::string text = CharTableEntryText(c);
    // The cells of a longer earlier text are blanked first: an entry that
    // became empty is one character shorter.
    console.currentAttr = console.normalAttr;
    WriteAt(place.row, place.column, Spaces(static_cast<long>(IntToStr(c).size()) + 3));
    console.currentAttr = IsIdentityEntry(c) ? console.plainAttr : console.selectAttr;
    WriteAt(place.row, place.column, text);
  }
  console.currentAttr = console.normalAttr;
}

void EditCharTable() {
  ClearWorkArea();
  ShowCharTable();
  bool changed = false;
  DosString<80> input;
  do {
    // The field keeps the previous input, so a similar entry is quick to type.
    PromptLine(38, 4, 80, input);
    std::string text = input.str();
    std::erase(text, ' ');
    input = text;
    int c = 0;
    std::string_view replacement;
    // Any such input counts as a change for the save question, even one
    // whose code lies outside 32-255 and sets nothing.
    if (SplitEntryLine(text, c, replacement)) {
      changed = true;
      if (InTable(c)) Entry(c) = replacement;
      ShowCharTable();
    }
  } while (NotCancelled());
  if (!changed) {
    ReportDone(kFileUnchanged, {shell.charSetName.view()});
    return;
  }
  ChoiceLine(Message(49));
  if (!NotCancelled()) return;
  SaveCharTable();
}

void RunMakeCharSet() {
  DosString<80> typed;
  PromptLine(15, 2, 66, typed);
  if (!NotCancelled()) return;
  // Without a name nothing is created: the bare ".SET" would be a hidden
  // file here, which no listing shows and no later check finds.
  if (PathLastPart(typed.view()).empty()) return;
  shell.charSetName = CharSetFileName(typed.view());
  if (!CheckFileStatus(expectAbsent, shell.charSetName.view())) return;
  SetIdentity();
  EditCharTable();
}

void RunModifyCharSet() {
  console.defaultExtension = ext::kCharSet;
  console.preselectedName = shell.charSetName;
  PickFile(14);
  shell.charSetName = console.pickedPath;
  if (!CheckFileStatus(expectExists, shell.charSetName.view())) return;
  // A table that is listed but cannot be read would load as the identity,
  // and another kind of file (a mask picked by mistake) as little more; the
  // save would then replace either with the new entries alone.
  CharTableLoad load = LoadCharTable();
  if (load.code != host::fileerr::kOk) {
    ReportFileFailure(load.code, shell.charSetName.view());
    return;
  }
  if (!load.isTable) {
    std::string text = ResultTextOf(kNotACharTable, {});
    ShowTextAndWait(text);
    ReportError(text, shell.charSetName.view());
    return;
  }
  EditCharTable();
}

}  // namespace kalvost
