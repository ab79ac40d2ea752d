// The answers of a job run from its command-line arguments: the text each
// step of the dialogue takes, given in advance. The dialogue runs as it
// always does, on a console that draws nothing and has no keys of its own;
// a step that has an answer gets it typed, as a user would type it, so a
// job run this way does exactly what the dialogue does with those values.
// A step without an answer meets the end of the input (Esc), and the job
// ends there.
#pragma once

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace kalvost {

struct AnswerState {
  bool active = false;  // the job runs from its arguments
  // By message number of the prompt or the picker, in the order asked;
  // an answer that is not there keeps what the step offers (Enter).
  std::map<int, std::deque<std::optional<std::string>>> lines;
  // By the text of the choice line: the slot (1-6) of the key that answers.
  std::map<std::string, int, std::less<>> choices;
  // EXPORT without a selection field: every record in record order.
  bool recordOrder = false;
  // IMPORT --map: the field (0: none) each column k goes to, for the
  // columns named.
  std::map<int, int> columnMap;
  // IMPORT --format: the table import's format ("csv" or "jsonl"; empty:
  // the delimited text of the dialogue), its input file, the data file,
  // the CSV separator, and whether the input is code page 437 already.
  std::string importFormat;
  std::string importFile;
  std::string importData;
  char importSeparator = ',';
  bool importCp437 = false;
  // The job may replace an existing output file (EXPORT --force).
  bool replaceOutput = false;
  // A typed answer that the step did not take as it was (a character its
  // field refuses, a text longer than the field): the job ends with it.
  std::string refusedAnswer;
  std::string refusedStep;
};

extern AnswerState answers;

void ResetAnswerState();

// Gives the answer of the prompt or picker of message n to the keyboard
// (the field cleared, the text, Enter; Enter alone for an answer that
// keeps the step's offer) and takes it from the answers.
// False when there is none: the step then reads the end of the input.
// REQUIRES: answers.active.
bool TypeAnswer(int message, std::string* typed = nullptr);
// The answer of the file-name prompt of message n, taken as it is (not
// typed); false when there is none (or it keeps the offer).
bool TakePathAnswer(int message, std::string& path);
// The same for a choice line of that text: the key of its slot.
bool TypeChoice(std::string_view choiceText);
// After a step took its answer: the text it took must be the text typed.
// When it is not, the answer is refused: the step ends as with Esc, and no
// later step gets an answer.
void CheckAnswerTaken(const std::string& typed, std::string_view taken);

}  // namespace kalvost
