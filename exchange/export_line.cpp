#include "exchange/export_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/strings.h"
#include "schema/mask.h"

namespace kalvost {

namespace exchange {

namespace {

// The line under construction: at most kMaxLineLength characters.
struct LineBuffer {
  char* text;
  std::size_t size;
};

// The first NUL of [at, end), or nullptr. Fields are a few dozen bytes: a
// word at a time inline costs less here than a call of memchr per field.
inline const char* FirstNul(const char* at, const char* end) {
  static_assert(std::endian::native == std::endian::little);
  constexpr uint64_t kLow = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  for (uint64_t word = 0; end - at >= 8; at += 8) {
    std::memcpy(&word, at, 8);
    // Nonzero exactly when a byte of the word is 0; its lowest set bit
    // marks the first such byte (the words are read little-endian).
    if (const uint64_t zero = (word - kLow) & ~word & kHigh; zero != 0)
      return at + (__builtin_ctzll(zero) >> 3);
  }
  for (; at < end; ++at)
    if (*at == '\0') return at;
  return nullptr;
}

// Copies n bytes. Most runs of a line are a few characters (a joiner, a
// short value): two fixed-size moves that may overlap cost less than a
// call of memcpy, and stay within both runs.
inline void CopyRun(char* to, const char* from, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
}

// Appends one field to the line as AppendExportField describes. Taken run
// by run (the NULs fill the end of most fields), not character by
// character, straight into a fixed buffer: this runs for every field of
// every record exported.
inline void AppendField(LineBuffer& line, std::string_view value, std::string_view joiner) {
  bool first = true;
  auto put = [&](const char* from, std::size_t count) {
    if (count == 0) return;
    if (first) {
      first = false;
      if (*from == ' ') {  // one leading space of the value (or joiner) goes
        ++from;
        --count;
      }
    }
    const std::size_t room = kMaxLineLength - line.size;
    if (count > room) count = room;
    CopyRun(line.text + line.size, from, count);
    line.size += count;
  };
  const char* at = value.data();
  const char* end = at + value.size();
  // Most values are a text and then NULs to the end: one test of the rest
  // (words ORed together, the last one overlapping) takes them in one run.
  const char* nul = FirstNul(at, end);
  if (nul == nullptr) {
    put(at, value.size());
    at = end;
  } else if (end - nul >= 8) {
    uint64_t any = 0;
    uint64_t word = 0;
    const char* p = nul;
    for (; end - p > 8; p += 8) {
      std::memcpy(&word, p, 8);
      any |= word;
    }
    std::memcpy(&word, end - 8, 8);
    any |= word;
    if (any == 0) {
      put(at, static_cast<std::size_t>(nul - at));
      at = end;
    }
  }
  while (at < end) {
    const char* nul = FirstNul(at, end);
    if (nul == nullptr) {
      put(at, static_cast<std::size_t>(end - at));
      break;
    }
    put(at, static_cast<std::size_t>(nul - at));
    at = nul;
    // Past the NULs, eight at a time where there are as many.
    for (uint64_t word = 0; end - at >= 8 && (std::memcpy(&word, at, 8), word == 0);) at += 8;
    while (at < end && *at == '\0') ++at;
  }
  put(joiner.data(), joiner.size());
  if (line.size >= 2 && line.text[line.size - 2] == ' ') {
    line.text[line.size - 2] = line.text[line.size - 1];
    --line.size;
  }
}

}  // namespace

void AppendExportField(std::string& line, std::string_view value, std::string_view joiner) {
  if (line.size() >= kMaxLineLength) {  // full: nothing more fits
    if (line[line.size() - 2] == ' ') line.erase(line.size() - 2, 1);
    return;
  }
  std::array<char, kMaxLineLength> text{};
  LineBuffer buffer{text.data(), line.size()};
  std::memcpy(text.data(), line.data(), buffer.size);
  AppendField(buffer, value, joiner);
  line.assign(text.data(), buffer.size);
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

ExportPlan MakeExportPlan(std::string_view templateText, std::string_view separator, const MaskTable& mask) {
  ExportPlan plan;
  plan.separator.assign(separator);
  // Numbers that name no field of the mask (0, above fieldCount, too large
  // for 16 bits) give an empty value: the line keeps the columns the
  // template asks for.
  for (const TemplateStep& step : TemplateSteps(templateText)) {
    ExportPlan::Step s;
    s.space = step.space;
    if (step.field >= 1 && step.field <= mask.fieldCount) {
      TextSpan span = FieldSpan(mask.fields[static_cast<std::size_t>(step.field)]);
      s.start = span.start;
      s.count = span.count;
    }
    plan.steps.push_back(s);
  }
  return plan;
}

std::string_view BuildExportLine(ExportLine& line, const ExportPlan& plan, const char* recordText) {
  LineBuffer buffer{line.data(), 0};
  const std::string_view separator = plan.separator;
  for (const ExportPlan::Step& step : plan.steps)
    AppendField(buffer, std::string_view(recordText + step.start, static_cast<std::size_t>(step.count)),
                step.space ? std::string_view(" ") : separator);
  return {line.data(), buffer.size};
}

std::string_view BuildExportLine(ExportLine& line, std::string_view templateText, std::string_view separator,
                                 const MaskTable& mask, const char* recordText) {
  return BuildExportLine(line, MakeExportPlan(templateText, separator, mask), recordText);
}

void BuildExportLine(std::string& line, std::string_view templateText, std::string_view separator,
                     const MaskTable& mask, const char* recordText) {
  ExportLine text;
  line.assign(BuildExportLine(text, templateText, separator, mask, recordText));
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
