#include "platform/strings.h"

#include <algorithm>
#include <cstring>

#include "platform/dos_string.h"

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

int CompareNoCase(std::string_view a, std::string_view b) {
  // The sort compares keys with this a million times: the fold is inline.
  auto fold = [](char c) {
    uint8_t u = Byte(c);
    return u >= 'a' && u <= 'z' ? static_cast<uint8_t>(u - 32) : u;
  };
  std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  // Eight characters at a time while they are the same as they stand:
  // equal keys and the NULs after short ones pass at once.
  for (uint64_t x = 0, y = 0; i + 8 <= n; i += 8) {
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < n; ++i) {
    uint8_t x = fold(a[i]);
    uint8_t y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace kalvost
