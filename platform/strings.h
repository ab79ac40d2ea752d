// String helpers shared by the whole program: numbers to and from text,
// runs of one character, and the case of the letters a-z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvost {

// The text as a signed 16-bit number; empty, malformed or out-of-range
// texts give 0.
int16_t StrToInt(std::string_view text);
// The same as a signed 32-bit number: five-digit postcodes and the like.
int32_t StrToLong(std::string_view text);
// Decimal text without leading blanks or zeros.
std::string IntToStr(int32_t n);
// IntToStr(n) with blanks in front up to `width` characters.
std::string RightAligned(int32_t n, int width);
// n copies of ch; nothing for n <= 0.
std::string RepeatChar(char ch, long n);
std::string Spaces(long n);
// Only "a"-"z" become "A"-"Z"; umlauts and all other codes stay.
std::string UpperCase(std::string_view text);
inline char UpCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
// -1, 0 or 1; a-z count as A-Z, every other code by its value; a prefix is
// smaller than the longer text.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace kalvost
