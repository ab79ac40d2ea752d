/*
 * Turns text into numbers and numbers into text, and builds runs of one character for padding.
 * Parsing reports no error: a stray character, a leading blank or a value out of range gives 0,
 * just as the text "0" does. RepeatChar returns an empty string for a negative count, so callers
 * may pass a width minus a length unchecked.
 */
#include "console/strings.h"

namespace kalvost {

namespace {

// The text as a number within [-limit - 1, limit]; 0 when it is none.
int64_t NumberWithin(std::string_view text, int64_t limit) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return 0;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // One more than limit passes, since -32768 is read as 32768 before its sign is applied; the
    // range check below turns down a positive 32768.
    if (value > limit + 1) return 0;
  }
  if (negative) value = -value;
  if (value < -limit - 1 || value > limit) return 0;
  return value;
}

}  // namespace

int16_t StrToInt(std::string_view text) { return static_cast<int16_t>(NumberWithin(text, INT16_MAX)); }

int32_t StrToLong(std::string_view text) { return static_cast<int32_t>(NumberWithin(text, INT32_MAX)); }

std::string IntToStr(int32_t n) { return std::to_string(n); }

std::string RightAligned(int32_t n, int width) {
  std::string s = IntToStr(n);
  return Spaces(width - static_cast<long>(s.size())) + s;
}

std::string RepeatChar(char ch, long n) {
  if (n <= 0) return {};
  return std::string(static_cast<std::size_t>(n), ch);
}

std::string Spaces(long n) { return RepeatChar(' ', n); }


std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpCase(c);
  return out;
}

}  // namespace kalvost
