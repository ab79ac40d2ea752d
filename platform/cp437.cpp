/*
 * Converts between code page 437 bytes and Unicode, using two glyph tables and a small UTF-8
 * encoder and decoder. Codes below 32 and code 127 have two readings: the glyph conversions treat
 * them as pictures, the text conversions as control codes, so the choice of function decides what
 * a byte such as 1 becomes. Going to Unicode is an indexed lookup, while coming back searches the
 * same tables. Nothing here keeps state between calls.
 */
#include "platform/cp437.h"

#include <algorithm>
#include <array>

namespace kalvost::host {

namespace {

// Glyphs of codes 0-31, then 127, then 128-255.
constexpr char32_t kLow[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The index is the code minus 128, so the order of the entries is the mapping itself, in both
// directions. Code 0x84 is entry 4, U+00E4.
constexpr char32_t kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

}  // namespace

char32_t Cp437ToUnicode(uint8_t code) {
  if (code < 32) return kLow[code];
  if (code == 127) return 0x2302;
  if (code < 128) return code;
  return kHigh[code - 128];
}

// Printable ASCII returns at once; the rest is searched, upper half first. The result for a
// control glyph is its code, for example 1 for U+263A, so callers that must not produce control
// codes have to check for that.
int UnicodeToCp437(char32_t ch) {
  if (ch >= 32 && ch < 127) return static_cast<int>(ch);
  if (ch == 0x03B2) return 0xE1;  // beta shares the glyph of sharp s
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == ch) return 128 + i;
  // Starts at 1 because entry 0 is U+0000, which therefore gives -1, as do real control characters
  // such as U+0009.
  for (int i = 1; i < 32; ++i)
    if (kLow[i] == ch) return i;
  if (ch == 0x2302) return 127;
  return -1;
}

// Picks the shortest form by range and does not check ch, which must be a valid character. U+00E4
// takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x24 = 0xA4.
void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else if (ch < 0x10000) {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (ch >> 18));
    out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text, bool blankNul) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto code = static_cast<uint8_t>(c);
    if (code == 0 && blankNul) {
      out += ' ';
    } else {
      AppendUtf8(out, Cp437ToUnicode(code));
    }
  }
  return out;
}

namespace {

// The character a code stands for in text: 0-127 are ASCII, controls
// included.
char32_t TextCharOf(uint8_t code) { return code < 128 ? char32_t{code} : kHigh[code - 128]; }

// The lowest value in kHigh is U+00A0, so among the results of TextCharOf just the codes 0-31 and
// 127 count as controls.
bool IsControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

}  // namespace

std::string Cp437TextToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, TextCharOf(static_cast<uint8_t>(c)));
  return out;
}

std::string Cp437ToTerminalText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    char32_t ch = TextCharOf(static_cast<uint8_t>(c));
    if (IsControl(ch)) {
      out += "\\x";
      // A control character is at most 0x9F, so two digits suffice and both indexes stay below 16.
      // ESC, 0x1B, gives 1 and b.
      out += kHex[ch >> 4];
      out += kHex[ch & 0xF];
    } else {
      AppendUtf8(out, ch);
    }
  }
  return out;
}

// Each character becomes one byte, so out.size() counts characters against limit. When the
// conversion fails, out holds the part converted before the offending character.
TextConversion Utf8TextToCp437(std::string_view text, std::string& out, std::size_t limit) {
  out.clear();
  out.reserve(std::min(text.size(), limit));
  std::size_t i = 0;
  while (i < text.size() && out.size() < limit) {
    char32_t ch = 0;
    int n = DecodeUtf8(text.substr(i), ch);
    // A sequence cut off at the end of text (-2) is refused like a malformed one.
    if (n <= 0) return TextConversion::kNotUtf8;
    int code = n == 1 ? static_cast<int>(ch) : UnicodeToCp437(ch);
    // A one-byte character keeps its value, controls included. A longer one that maps below 128
    // was matched as a control's glyph, such as U+263A to 1, and is refused so that it cannot turn
    // into a control code.
    if (code < 0 || (n > 1 && code < 128)) return TextConversion::kNotInCodePage;
    out += static_cast<char>(code);
    i += static_cast<std::size_t>(n);
  }
  return TextConversion::kOk;
}

// The first byte gives the length and the top bits; each following byte adds six more. For 0xC3
// 0xA4, ch starts as 3 and becomes (3 << 6) | 0x24 = 0xE4. On failure ch may hold a partial value,
// so use it only when the result is positive.
int DecodeUtf8(std::string_view text, char32_t& ch) {
  if (text.empty()) return 0;
  auto b0 = static_cast<uint8_t>(text[0]);
  int len;
  char32_t min;
  if (b0 < 0x80) {
    ch = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2; ch = b0 & 0x1F; min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3; ch = b0 & 0x0F; min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4; ch = b0 & 0x07; min = 0x10000;
  } else {
    return -1;
  }
  for (int i = 1; i < len; ++i) {
    if (static_cast<std::size_t>(i) >= text.size()) return -2;
    auto b = static_cast<uint8_t>(text[i]);
    if ((b & 0xC0) != 0x80) return -1;
    ch = (ch << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values past the Unicode range and surrogates. 0xC0 0x80 decodes to 0,
  // which is below the two-byte minimum 0x80.
  if (ch < min || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) return -1;
  return len;
}

std::string Utf8ToCp437(std::string_view text, char unknown) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t ch = 0;
    int n = DecodeUtf8(text.substr(i), ch);
    // Moves on by a single byte, so decoding resumes at the very next one, and a truncated tail is
    // copied byte by byte. Code page bytes that happen to form a valid sequence are still read as
    // UTF-8: 0xC3 0xA4 becomes 0x84.
    if (n <= 0) {
      out += text[i];  // not UTF-8: already a CP437 byte
      ++i;
      continue;
    }
    if (n == 1) {
      out += text[i];
    } else {
      int code = UnicodeToCp437(ch);
      // Unlike Utf8TextToCp437, this accepts glyphs of control codes, so U+263A becomes byte 1.
      out += code < 0 ? unknown : static_cast<char>(code);
    }
    i += static_cast<std::size_t>(n);
  }
  return out;
}

}  // namespace kalvost::host
