#include "envelopes/envelope.h"

#include <string>
#include <string_view>

#include "console/file_lookup.h"
#include "console/file_picker.h"
#include "console/file_status.h"
#include "console/fixed_rows.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/padded_writes.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "platform/strings.h"
#include "platform/text_files.h"
#include "run/resources.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask_editor.h"

namespace kalvost {

EnvelopeState envelopes;

namespace {

// How each edited entry is typed: its help message, character set and width.
struct ItemInput {
  int help;
  int setNo;
  int width;
};
constexpr ItemInput kItemInputs[] = {{}, {23, 5, 1}, {24, 12, 1}, {25, 5, 66}, {26, 11, 80}, {30, 4, 80}};

DosString<80>& Item(int i) { return envelopes.envelopeItems[static_cast<std::size_t>(i)]; }
DosString<255>& Line(int j) { return envelopes.envelopeLines[static_cast<std::size_t>(j)]; }

// The text before the first "@" of rest (empty when there is none); rest
// loses it and its "@".
std::string_view TakeItem(std::string_view& rest) {
  std::size_t at = rest.find('@');
  if (at == std::string_view::npos) return {};
  std::string_view item = rest.substr(0, at);
  rest.remove_prefix(at + 1);
  return item;
}

// Entry 2 is typed as its help offers it: J (ja) as well as Y and N, in
// either case. The field is PromptLine's with these keys added to its set.
void PromptYesNo(DosString<80>& text) {
  static const CodeSet kAllowed = [] {
    CodeSet set = CharacterSet(12);
    set.set('J');
    set.set('j');
    return set;
  }();
  const std::string& message = Message(38);
  NoteStep(message);
  console.promptColumn = static_cast<int>(message.size()) + 2;
  ShowMessageLine(message);
  EditLine(24, console.promptColumn, PromptWidth(38, kItemInputs[2].width), text, kAllowed, PromptExitKeys());
  ShowMessageLine("");
  console.currentAttr = console.normalAttr;
  WriteAt(2, 1, Spaces(80));
}

// Edits the layout in memory and, after a confirming choice line, saves it.
void EditAndSave() {
  EditEnvelope();
  ShowHelpRow(0);
  ChoiceLine(Message(49));
  FileName name = envelopes.envelopeName;  // the save forgets it
  if (NotCancelled() && WriteEnvelope()) ReportDone(kFileSaved, {name.view()});
  ClearWorkArea();
}

}  // namespace

void ResetEnvelopeState() { envelopes = EnvelopeState{}; }

void DefaultEnvelope() {
  for (int j = 1; j <= kEnvelopeLines; ++j) Line(j) = "@@@@@";
}

int ReadEnvelope() {
  DefaultEnvelope();
  host::TextFile file;
  int code = host::OpenTextFile(file, envelopes.envelopeName.view());
  if (code != host::fileerr::kOk) {
    envelopes.envelopeName.clear();
    return code;
  }
  ShowTitleLine(envelopes.envelopeName.view());
  for (int j = 1; j <= kEnvelopeLines && !host::TextEof(file); ++j) Line(j) = host::ReadTextLine(file);
  host::CloseTextFile(file);
  return code;
}

bool WriteEnvelope() {
  // Nothing is ever written under an empty name; it is reported like a
  // name that cannot be created.
  host::TextFile file;
  int code = envelopes.envelopeName.empty() ? host::fileerr::kFileNotFound
                                            : host::CreateTextFile(file, envelopes.envelopeName.view());
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, envelopes.envelopeName.view());
    return false;
  }
  ShowTitleLine(envelopes.envelopeName.view());
  for (int j = 1; j <= kEnvelopeLines; ++j) host::WriteTextLine(file, Line(j).view());
  // The layout replaces the old file only when it is closed successfully; a
  // failing write or close ends the program with the run-time error and
  // leaves the old file as it was.
  host::CloseTextFile(file);
  envelopes.envelopeName.clear();
  return true;
}

void ParseEnvelopeLine(int j) {
  std::string_view rest = Line(j).view();
  for (int i = 1; i <= kEnvelopeItems; ++i) Item(i) = TakeItem(rest);
}

void BuildEnvelopeLine(int j) {
  if (j == 1) {
    envelopes.sharedItems = Item(1) + "@" + Item(2).str() + "@" + Item(3).str() + "@";
  } else {
    std::string_view shared = envelopes.sharedItems.view();
    for (int i = 1; i <= 3; ++i) Item(i) = TakeItem(shared);
  }
  std::string line;
  for (int i = 1; i <= kEnvelopeItems; ++i) line += Item(i) + "@";
  Line(j) = line;
}

void ShowEnvelope() {
  ParseEnvelopeLine(1);
  ShowColumnHelp(3, 29);
  WriteLineAt(4, 2, Item(1).view());
  WriteLineAt(5, 2, Item(2).view());
  WriteLineAt(6, 2, Item(3).view());
  ShowColumnHelp(7, 28);
  for (int j = 1; j <= kEnvelopeLines; ++j) {
    ParseEnvelopeLine(j);
    WriteLineAt(6 + 2 * j, 2, Item(4).view());
    WriteLineAt(7 + 2 * j, 2, Item(5).view());
  }
}

void EditEnvelope() {
  ClearWorkArea();
  ShowEnvelope();
  console.markerOn = true;
  int i = 1;  // entry
  int j = 1;  // line
  int k = 4;  // marker row
  do {
    ToggleMarker(k);
    ParseEnvelopeLine(j);
    const ItemInput& input = kItemInputs[i];
    ShowHelpRow(input.help);
    if (i == 2) {
      PromptYesNo(Item(i));
      // Stored as the layout's readers know it: Y or N.
      std::string answer = UpperCase(Item(i).view());
      Item(i) = answer == "J" ? std::string("Y") : answer;
    } else {
      PromptLine(38, input.setNo, input.width, Item(i));
      if (i == 4) Item(i) = UpperCase(Item(i).view());
    }
    BuildEnvelopeLine(j);
    ToggleMarker(k);
    if (console.keyEvent.keyChar == '\r') {
      if (i == 5) {
        j = j % kEnvelopeLines + 1;
        i = j == 1 ? 1 : 4;
      } else {
        ++i;
      }
      ++k;
      if (k == 7) k = 8;
      if (k == 22) k = 4;
    }
    ShowEnvelope();
  } while (NotCancelled());
  // Every line now carries line 1's shared entries and seven entries.
  for (int line = 1; line <= kEnvelopeLines; ++line) {
    ParseEnvelopeLine(line);
    BuildEnvelopeLine(line);
  }
}

void RunMakeEnvelope() {
  DosString<80> typed;
  PromptLine(15, 2, 66, typed);
  if (!NotCancelled()) return;
  // Without a name nothing is created: the bare ".ENV" would be a hidden
  // file here, which no listing shows and no later check finds.
  if (PathLastPart(typed.view()).empty()) return;
  envelopes.envelopeName = WithDefaultExtension(typed.view(), ext::kEnvelope);
  if (!CheckFileStatus(expectAbsent, envelopes.envelopeName.view())) return;
  DefaultEnvelope();
  EditAndSave();
}

void RunModifyEnvelope() {
  console.defaultExtension = ext::kEnvelope;
  console.preselectedName.clear();
  PickFile(14);
  envelopes.envelopeName = console.pickedPath;
  if (!envelopes.envelopeName.empty())
    envelopes.envelopeName = WithDefaultExtension(envelopes.envelopeName.view(), ext::kEnvelope);
  if (!CheckFileStatus(expectExists, envelopes.envelopeName.view())) return;
  // A layout that exists but cannot be read is reported and left alone:
  // editing the default layout instead could only end in overwriting the
  // file with it, or in a save with no name to write to.
  FileName name = envelopes.envelopeName;
  int code = ReadEnvelope();
  if (envelopes.envelopeName.empty()) {
    ReportFileFailure(code, name.view());
    return;
  }
  EditAndSave();
}

void RunEnvelopeMenu() {
  // The test looks at the last key of the whole pass: Esc at the name
  // prompt, in the picker or at the save question ends the menu too.
  // The run's result is what the last pass that saved or failed did: after
  // a save the layouts saved in all, after a refusal that refusal. A
  // refusal the user went past to save a layout is no error end, and a
  // pass that was left with Esc changes nothing; without either, the run
  // was cancelled.
  int saved = 0;
  ResultState last;
  do {
    ClearOutcome();
    ChoiceLine(Message(47));
    if (console.choiceIndex == 1) RunMakeEnvelope();
    if (console.choiceIndex == 2) RunModifyEnvelope();
    if (result.outcome == RunOutcome::kDone) ++saved;
    if (result.outcome == RunOutcome::kDone || result.outcome == RunOutcome::kError) last = result;
  } while (NotCancelled());
  if (last.outcome == RunOutcome::kError) {
    ReportError(last.text, last.file);
  } else if (last.outcome == RunOutcome::kDone) {
    ReportDone(kEnvelopesSaved, {saved});
  } else {
    ReportCancelled();
  }
}

}  // namespace kalvost
