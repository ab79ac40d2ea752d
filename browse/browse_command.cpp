/*
 * Runs the interactive browse of one data set: it opens the files for reading, builds an order of
 * the records and then handles one key at a time until Esc or the loss of the data set. Moves and
 * searches only change the place in the shared browse state, while edits, additions, deletions and
 * texts are handed to the functions of browse_changes. Those close and reopen the data set around
 * each write, so every handler checks storage.dataFileOpen before it rebuilds the order and
 * redraws. A handler that returns false ends the key loop.
 */
#include "browse/browse_command.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browse/browse_changes.h"
#include "browse/browse_edit.h"
#include "browse/browse_order.h"
#include "browse/browse_screen.h"
#include "browse/browse_state.h"
#include "browse/browse_text.h"
#include "console/answers.h"
#include "console/console_state.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/message_wait.h"
#include "console/screen_writer.h"
#include "console/title_line.h"
#include "exchange/data_set.h"
#include "platform/key_decoder.h"
#include "platform/strings.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/record_display.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

// The picker's message for the data file, which BROWSE DATA answers.
constexpr int kPickDataFileMessage = 14;
// Relies on the scan codes of F1 to F5 being consecutive.
constexpr uint8_t kF2 = host::scan::kF1 + 1, kF3 = host::scan::kF1 + 2, kF4 = host::scan::kF1 + 3,
                  kF5 = host::scan::kF1 + 4;

// A text typed on row 24 behind a prompt of the program's own; false on Esc.
bool AskLine(std::string_view prompt, int setNo, int width, DosString<80>& text) {
  ShowBrowseKeys("");
  ShowMessageLine(prompt);
  const int column = static_cast<int>(prompt.size()) + 1;
  console.currentAttr = console.entryAttr;
  // The field starts right behind the prompt and is cut at column 80: a prompt of 30 characters
  // puts it at column 31 and leaves room for at most 50.
  EditLine(24, column, std::min(width, 81 - column), text, CharacterSet(setNo), PromptExitKeys());
  const bool typed = console.keyEvent.keyChar != 27;
  ShowMessageLine("");
  return typed;
}

void Find() {
  // Offers the field of the current order, or field 1 when the browse is in order 0.
  DosString<80> field = IntToStr(browse.orderField == 0 ? 1 : browse.orderField);
  if (!AskLine(ResultTextOf(kBrowseFindField, {}), 5, 2, field)) return;
  DosString<80> key;
  if (!AskLine(ResultTextOf(kBrowseFindKey, {}), 4, 40, key)) return;
  const bool found = FindInBrowse(StrToInt(field.view()), key.view());
  DrawBrowseRecord();
  if (!found) ShowMessageLine(ResultTextOf(kBrowseNotFound, {}));
}

// The data set after a change: the order made anew, standing on `recordNo`
// (0: at the place `at`, the record there having gone).
void AfterChange(int16_t recordNo, std::size_t at) {
  // Set before the order is built, because the new order is to stand on this record.
  browse.shownNo = recordNo;
  BuildBrowseOrder(browse.orderField);
  if (recordNo == 0) MoveBrowseTo(at);
  DrawBrowseScreen();
}

// What the change came to on row 24; false when the data set is gone.
bool Told(ChangeOutcome outcome, ResultText done, int16_t recordNo) {
  // Comes first, so that a lost data set ends the browse whatever the outcome was. kNotWritten
  // adds no message here, as the refusal has already been shown.
  if (!storage.dataFileOpen) return false;
  if (outcome == ChangeOutcome::kWritten) {
    ++browse.changes;
    ShowMessageLine(ResultTextOf(done, {static_cast<int>(recordNo)}));
  } else if (outcome == ChangeOutcome::kChangedElsewhere) {
    ShowTextAndWait(ResultTextOf(kBrowseChangedElsewhere, {static_cast<int>(recordNo)}));
  }
  return true;
}

bool Edit() {
  if (browse.shownNo == 0) return true;
  DataRecord changed = browse.shown;
  const bool save = EditBrowseRecord(changed);
  ShowBrowseKeys(ResultTextOf(kBrowseKeys, {}));
  // An edit that leaves the record's bytes as they were takes no lock and writes nothing.
  if (!save || std::memcmp(&changed, &browse.shown, sizeof changed) == 0) return true;
  int16_t recordNo = browse.shownNo;
  ChangeOutcome outcome = WriteBrowseChange(BrowseChange::kEdit, changed, recordNo);
  // AfterChange builds the order anew from the data set, so it must not run when the reopening
  // failed.
  if (!storage.dataFileOpen) return false;
  // Runs for a refused change too, so that a record changed elsewhere is shown as it now stands.
  AfterChange(recordNo, browse.at);
  return Told(outcome, kBrowseSaved, recordNo);
}

bool Add() {
  DataRecord added{};
  // Both this record and the empty one below are zeroed byte by byte, padding included, so that
  // memcmp finds them equal when nothing was entered.
  std::memset(&added, 0, sizeof added);
  const std::size_t at = browse.at;
  const int16_t was = browse.shownNo;
  ShowRecordFields(added.recordText);
  const bool save = EditBrowseRecord(added);
  ShowBrowseKeys(ResultTextOf(kBrowseKeys, {}));
  DataRecord empty{};
  std::memset(&empty, 0, sizeof empty);
  if (!save || std::memcmp(&added, &empty, sizeof added) == 0) {
    DrawBrowseRecord();
    return true;
  }
  int16_t recordNo = 0;
  ChangeOutcome outcome = WriteBrowseChange(BrowseChange::kNew, added, recordNo);
  if (!storage.dataFileOpen) return false;
  if (outcome == ChangeOutcome::kWritten) {
    AfterChange(recordNo, at);
  } else {
    // No record was added, so the browse goes back to the one shown before; with none shown, was
    // is 0 and the place at is used.
    AfterChange(was, at);
  }
  return Told(outcome, kBrowseSaved, recordNo);
}

bool Delete() {
  if (browse.shownNo == 0) return true;
  const int16_t shownNo = browse.shownNo;
  ChoiceLine(ResultTextOf(kBrowseDeleteQuestion, {static_cast<int>(shownNo)}));
  // Only the first choice, taken without Esc, deletes.
  const bool yes = console.keyEvent.keyChar != 27 && console.choiceIndex == 1;
  ShowBrowseKeys(ResultTextOf(kBrowseKeys, {}));
  if (!yes) return true;
  int16_t recordNo = shownNo;
  const std::size_t at = browse.at;
  // The content argument is not used for a delete; the check against the disk compares with
  // browse.shown itself.
  ChangeOutcome outcome = WriteBrowseChange(BrowseChange::kDelete, browse.shown, recordNo);
  if (!storage.dataFileOpen) return false;
  // After a delete the old place is kept, not the number: with the record at place 5 gone, place 5
  // holds the one that followed it. Otherwise the browse stays on the same record.
  AfterChange(outcome == ChangeOutcome::kWritten ? 0 : shownNo, at);
  return Told(outcome, kBrowseDeleted, recordNo);
}

bool Text() {
  std::vector<std::string> lines;
  if (!ShowBrowseText(lines)) {
    DrawBrowseScreen();
    return true;
  }
  const int16_t recordNo = browse.shownNo;
  ChangeOutcome outcome = WriteBrowseText(lines);
  if (!storage.dataFileOpen) return false;
  AfterChange(recordNo, browse.at);
  return Told(outcome, kBrowseSaved, recordNo);
}

// One key of the browse; false at its end.
bool TakeKey() {
  // Row 25 holds the browse's keys: the keyboard indicators are shown only
  // while a line is edited (a choice line turns them on).
  console.indicatorsOn = false;
  ReadKeyEvent();
  const host::KeyEvent key = console.keyEvent;
  // The last message stays on row 24 until a key arrives, and goes before that key is handled.
  ShowMessageLine("");
  const char c = static_cast<char>(UpCase(static_cast<char>(key.keyChar)));
  if (key.keyChar == 27) return false;
  // A keyChar of 0 means a key without a character, told apart by its scan code.
  if (key.keyChar == 0) {
    switch (key.keyScan) {
      case host::scan::kDown: MoveBrowse(1); break;
      case host::scan::kUp: MoveBrowse(-1); break;
      case host::scan::kPgDn: MoveBrowse(kBrowsePage); break;
      case host::scan::kPgUp: MoveBrowse(-kBrowsePage); break;
      case host::scan::kHome:
      case host::scan::kCtrlHome: MoveBrowseTo(0); break;
      case host::scan::kEnd:
      // An empty order needs its own case, since size() - 1 would wrap round to a huge place.
      case host::scan::kCtrlEnd: MoveBrowseTo(browse.order.empty() ? 0 : browse.order.size() - 1); break;
      case kF2: BuildBrowseOrder(NextBrowseOrder(browse.orderField)); break;
      case kF3: Find(); break;
      // The handlers that can change the data set return directly, past the redraw at the end,
      // because they do their own drawing.
      case kF4: return Edit();
      case kF5: return Text();
      case host::scan::kIns: return Add();
      case host::scan::kDel: return Delete();
      case host::scan::kF10: ShowHelpPage(); DrawBrowseScreen(); break;
      default: break;
    }
  } else if (c == 'N') {
    MoveBrowse(1);
  } else if (c == 'P') {
    MoveBrowse(-1);
  } else if (c == '/') {
    Find();
  } else if (key.keyChar == 13) {
    return Edit();
  }
  // Find draws the record itself and may then put its not-found message on row 24, so it is left
  // out here.
  if (key.keyScan != kF3 && c != '/') DrawBrowseRecord();
  return true;
}

}  // namespace

void RunBrowse() {
  ResetBrowseState();
  // The data file named on the command line (BROWSE DATA) is opened without
  // the picker; from there on the browse is a dialogue on the terminal.
  std::string named;
  const bool given = answers.active && TakePathAnswer(kPickDataFileMessage, named);
  // Must follow TakePathAnswer, which still needs the answers; once they are cleared, later
  // prompts are answered at the keyboard.
  answers = AnswerState{};
  if (given) shell.dataName = named;
  if (!(given ? OpenNamedDataSet(host::Access::kReadOnly) : OpenDataSet(host::Access::kReadOnly))) return;
  BuildBrowseOrder(0);
  DrawBrowseScreen();
  // Indexed by record number, with one extra element so that kMaxRecords itself is a valid index.
  // A record visited twice counts once: showing 4, 5 and 4 again gives 2.
  std::vector<bool> seen(static_cast<std::size_t>(kMaxRecords) + 1, false);
  if (browse.shownNo > 0) seen[static_cast<std::size_t>(browse.shownNo)] = true;
  while (TakeKey())
    if (browse.shownNo > 0) seen[static_cast<std::size_t>(browse.shownNo)] = true;
  const auto shown = static_cast<long>(std::count(seen.begin(), seen.end(), true));
  CloseDataSet();
  // The closing result line is left out when an error has been reported, for instance when the
  // data set could not be reopened after a change.
  if (!ErrorReported()) ReportDone(kRecordsBrowsed, {shown, browse.changes});
}

}  // namespace kalvost
