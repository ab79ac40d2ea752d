/*
 * Feeds prepared answers to the dialogue as keystrokes or, for paths, hands them over directly.
 * Answers to prompts are used up in order per message number, while a choice stays and answers its
 * line each time it is asked. CheckAnswerTaken compares what a step accepted with what was typed
 * and stops the supply at the first difference.
 */
#include "console/answers.h"

#include <string>

#include "console/console_state.h"
#include "console/line_editor.h"
#include "platform/console_host.h"
#include "run/result_line.h"

namespace kalvost {

AnswerState answers;

void ResetAnswerState() { answers = AnswerState{}; }

namespace {

constexpr std::string_view kClearField = "\x1b[1;5R";  // Ctrl-F3: the field emptied

}  // namespace

bool TypeAnswer(int message, std::string* typed) {
  auto it = answers.lines.find(message);
  if (it == answers.lines.end() || it->second.empty()) return false;
  std::optional<std::string> text = std::move(it->second.front());
  it->second.pop_front();
  if (!text) {
    host::FeedKeys("\r");
    return false;  // nothing to check: the offer stands
  }
  std::string keys(kClearField);
  keys += *text;
  keys += '\r';
  host::FeedKeys(keys);
  if (typed != nullptr) *typed = std::move(*text);
  return true;
}

bool TakePathAnswer(int message, std::string& path) {
  auto it = answers.lines.find(message);
  // An entry without text is left in the queue, so a later TypeAnswer for the same message can
  // still press Enter for it.
  if (it == answers.lines.end() || it->second.empty() || !it->second.front()) return false;
  path = std::move(*it->second.front());
  it->second.pop_front();
  return true;
}

bool TypeChoice(std::string_view choiceText) {
  auto it = answers.choices.find(choiceText);
  if (it == answers.choices.end()) return false;
  int slot = 0;
  for (const ChoiceLabel& label : FindChoiceLabels(choiceText)) {
    // Only labels of one character count as slots: with Y, a longer label and N, slot 2 is N.
    if (label.text.size() != 1 || ++slot != it->second) continue;
    host::FeedKeys(label.text);
    return true;
  }
  return false;
}

void CheckAnswerTaken(const std::string& typed, std::string_view taken) {
  if (taken == typed) return;
  // The first refusal is the one kept; a later one does not overwrite its text or step.
  if (answers.refusedAnswer.empty()) {
    answers.refusedAnswer = typed;
    answers.refusedStep = result.step;
  }
  answers.lines.clear();
  answers.choices.clear();
  console.keyEvent.keyChar = 27;
  console.keyEvent.keyScan = 0x01;
}

}  // namespace kalvost
