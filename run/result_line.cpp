/*
 * Keeps how the run ended in the shared `result` and turns it into a line of text and an exit
 * status. The Report functions overwrite the outcome, so the last call wins, while NoteStep and
 * NoteNotFound leave the context that a later cancel reads. NoteNotFound has to come after the
 * NoteStep it belongs to, which wipes it. Done and findings texts are composed when they are
 * reported, those of a cancel only in ResultLine.
 */
#include "run/result_line.h"

#include <algorithm>
#include <cstdlib>

#include "run/resources.h"

namespace kalvost {

ResultState result;

void ResetResultState() { result = ResultState{}; }

ResultArg::ResultArg(long n) : text(GroupedNumber(n)), number(n) {}
ResultArg::ResultArg(int n) : ResultArg(static_cast<long>(n)) {}
ResultArg::ResultArg(std::string_view s) : text(s) {}

std::string GroupedNumber(long n) {
  std::string digits = std::to_string(n < 0 ? -n : n);
  // Works from the right, so a blank put in never shifts the places still to come: 1234567 becomes
  // 1234 567, then 1 234 567.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, 1, ' ');
  return n < 0 ? "-" + digits : digits;
}

std::string ComposeResultText(std::string_view pattern, std::initializer_list<ResultArg> args) {
  std::string out;
  long lastNumber = -1;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      auto n = static_cast<std::size_t>(pattern[++i] - '1');
      // A placeholder without its argument leaves nothing in the text: with two arguments, %3
      // vanishes.
      if (n < args.size()) {
        const ResultArg& arg = *(args.begin() + n);
        out += arg.text;
        // A text argument carries -1 and is passed over here, so a name may stand between a count
        // and its {one|more}.
        if (arg.number >= 0) lastNumber = arg.number;
      }
      continue;
    }
    if (c == '{') {
      std::size_t bar = pattern.find('|', i);
      std::size_t close = pattern.find('}', i);
      // After a 1, {file|files} gives file; after a 2, or before any number, files. Without a bar
      // ahead of the closing brace, the opening brace is copied as it stands.
      if (bar != std::string_view::npos && close != std::string_view::npos && bar < close) {
        out += lastNumber == 1 ? pattern.substr(i + 1, bar - i - 1) : pattern.substr(bar + 1, close - bar - 1);
        i = close;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string ResultTextOf(ResultText id, std::initializer_list<ResultArg> args) {
  return ComposeResultText(resources.resultTexts[static_cast<std::size_t>(id)].view(), args);
}

namespace {

std::string_view TrimEnd(std::string_view text, std::string_view chars) {
  std::size_t end = text.find_last_not_of(chars);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

void NoteStep(std::string_view text) {
  std::string_view trimmed = TrimEnd(text, " ");
  // For a blank text the search gives npos, which the min turns into removing nothing.
  trimmed.remove_prefix(std::min(trimmed.size(), trimmed.find_first_not_of(' ')));
  result.step = trimmed;
  result.notFound.clear();
  result.keysRanOut = false;
}

void NoteNotFound(std::string_view name, bool keysRanOut) {
  result.notFound = name;
  result.keysRanOut = keysRanOut;
}

void ReportDone(ResultText id, std::initializer_list<ResultArg> args) {
  result.outcome = RunOutcome::kDone;
  result.text = ResultTextOf(id, args);
  result.file.clear();
}

void ReportFindings(ResultText id, std::initializer_list<ResultArg> args) {
  ReportDone(id, args);
  // Has to follow ReportDone, which sets kDone.
  result.outcome = RunOutcome::kFindings;
}

void ReportError(std::string_view text, std::string_view file) {
  result.outcome = RunOutcome::kError;
  std::string_view trimmed = TrimEnd(text, " ");
  // "Not found: " loses its blank, then the colon, and ends as "Not found".
  if (!trimmed.empty() && trimmed.back() == ':') trimmed = TrimEnd(trimmed.substr(0, trimmed.size() - 1), " ");
  result.text = trimmed;
  result.file = file;
}

bool ErrorReported() { return result.outcome == RunOutcome::kError; }

void ReportCancelled() {
  // Ending through ReportError makes the exit status 2 here instead of 1, when one is asked for.
  if (!result.notFound.empty() && result.keysRanOut) {
    ReportError(Message(8), result.notFound);
    return;
  }
  result.outcome = RunOutcome::kCancelled;
  result.text.clear();
  result.file.clear();
}

void ClearOutcome() {
  result.outcome = RunOutcome::kNone;
  result.text.clear();
  result.file.clear();
}

std::string ResultLine() {
  if (result.keyword.empty()) return {};
  std::string line = "kalvost: " + result.keyword + ": ";
  switch (result.outcome) {
    case RunOutcome::kNone: return {};
    case RunOutcome::kDone:
    case RunOutcome::kFindings: return line + result.text;
    case RunOutcome::kCancelled:
      if (!result.notFound.empty()) return line + ResultTextOf(kCancelledNotFound, {result.step, result.notFound});
      return line + ResultTextOf(kCancelledAt, {result.step});
    case RunOutcome::kError: return line + (result.file.empty() ? result.text : result.file + ": " + result.text);
  }
  return {};
}

int ExitStatus() {
  const char* wanted = std::getenv("KALVOST_EXIT_STATUS");
  // Nothing but the exact text 1 turns the status on.
  if (wanted == nullptr || std::string_view(wanted) != "1") return 0;
  switch (result.outcome) {
    case RunOutcome::kCancelled: return 1;
    case RunOutcome::kError: return 2;
    case RunOutcome::kFindings: return 3;
    default: return 0;
  }
}

}  // namespace kalvost
