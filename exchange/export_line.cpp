#include "exchange/export_line.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "schema/mask.h"

namespace kalvost {

namespace exchange {

void AppendExportField(std::string& line, std::string_view value, std::string_view joiner) {
  // Taken run by run (the NULs fill the end of most fields), not character
  // by character: this runs for every field of every record exported.
  bool first = true;
  auto put = [&](std::string_view run) {
    if (run.empty()) return;
    if (first) {
      first = false;
      if (run.front() == ' ') run.remove_prefix(1);  // one leading space of the value (or joiner) goes
    }
    const std::size_t room = kMaxLineLength - std::min(line.size(), kMaxLineLength);
    line.append(run.data(), std::min(run.size(), room));
  };
  const char* at = value.data();
  const char* end = at + value.size();
  while (at < end) {
    // Past the NULs, eight at a time where there are as many.
    for (uint64_t word = 0; end - at >= 8 && (std::memcpy(&word, at, 8), word == 0);) at += 8;
    while (at < end && *at == '\0') ++at;
    const auto* nul = static_cast<const char*>(std::memchr(at, '\0', static_cast<std::size_t>(end - at)));
    const char* runEnd = nul != nullptr ? nul : end;
    put(std::string_view(at, static_cast<std::size_t>(runEnd - at)));
    at = runEnd;
  }
  put(joiner);
  if (line.size() >= 2 && line[line.size() - 2] == ' ') line.erase(line.size() - 2, 1);
}

namespace {

// What a template asks for, in order: the field number at each "+" or "/"
// and whether that joins with a space. It depends on the template alone,
// so it is worked out once for all the lines of an export.
struct TemplateStep {
  int field;
  bool space;
};

const std::vector<TemplateStep>& TemplateSteps(std::string_view templateText) {
  static std::string known;
  static std::vector<TemplateStep> steps;
  static bool made = false;
  if (made && known == templateText) return steps;
  known.assign(templateText);
  steps.clear();
  made = true;
  // The field number starts at 0 on every line, so a "+" or "/" at the
  // start of the template (or one before any digit) stands for an empty
  // value on every line alike, instead of repeating whatever number the
  // previous line ended with.
  int field = 0;
  std::size_t numberStart = std::string_view::npos;
  for (std::size_t i = 0; i < templateText.size(); ++i) {
    char c = templateText[i];
    if (c >= '0' && c <= '9') {
      if (numberStart == std::string_view::npos) numberStart = i;
      field = StrToInt(templateText.substr(numberStart, i - numberStart + 1));
      continue;
    }
    if (c != '+' && c != '/') continue;
    numberStart = std::string_view::npos;
    steps.push_back({field, c == '+'});
  }
  return steps;
}

}  // namespace

void BuildExportLine(std::string& line, std::string_view templateText, std::string_view separator,
                     const MaskTable& mask, const char* recordText) {
  line.clear();
  // Numbers that name no field of the mask (0, above fieldCount, too large
  // for 16 bits) give an empty value: the line keeps the columns the
  // template asks for.
  for (const TemplateStep& step : TemplateSteps(templateText)) {
    std::string_view value;
    if (step.field >= 1 && step.field <= mask.fieldCount)
      value = FieldView(mask.fields[static_cast<std::size_t>(step.field)], recordText);
    AppendExportField(line, value, step.space ? std::string_view(" ") : separator);
  }
}

RangeResult TestRange(std::string_view value, std::string_view lower, std::string_view upper) {
  if (CompareNoCase(value, lower) == -1) return RangeResult::kBelow;
  return CompareNoCase(value.substr(0, upper.size()), upper) == 1 ? RangeResult::kAbove : RangeResult::kInside;
}

bool KeyPassedUpperBound(std::string_view key, std::string_view upper, int keyLength) {
  // The key as the index holds it: at most 66 and then keyLength characters
  // of the field's text; a-z count as A-Z in CompareNoCase as they do in the
  // upper-cased keys.
  auto common = std::min({static_cast<std::size_t>(std::max(keyLength, 0)), std::size_t{66}, upper.size()});
  return CompareNoCase(key.substr(0, common), upper.substr(0, common)) == 1;
}


}  // namespace exchange

}  // namespace kalvost
