// The key decoder: xterm byte sequences into PC key events.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/key_decoder.h"

namespace kalvost::host {
namespace {

struct SequenceCase {
  const char* bytes;
  const char* keys;  // "char/scan" per key, scan in hex
};

TEST(KeyDecoder, SequenceTable) {
  const SequenceCase cases[] = {
      {"\x1b[A", "0/48"},     {"\x1b[B", "0/50"},     {"\x1b[C", "0/4D"},     {"\x1b[D", "0/4B"},
      {"\x1b[H", "0/47"},     {"\x1b[F", "0/4F"},     {"\x1b[2~", "0/52"},    {"\x1b[3~", "0/53"},
      {"\x1b[5~", "0/49"},    {"\x1b[6~", "0/51"},    {"\x1bOP", "0/3B"},     {"\x1bOQ", "0/3C"},
      {"\x1bOR", "0/3D"},     {"\x1bOS", "0/3E"},     {"\x1b[15~", "0/3F"},   {"\x1b[17~", "0/40"},
      {"\x1b[18~", "0/41"},   {"\x1b[19~", "0/42"},   {"\x1b[20~", "0/43"},   {"\x1b[21~", "0/44"},
      {"\x1b[Z", "0/0F"},     {"\x1b[1;5H", "0/77"},  {"\x1b[1;5F", "0/75"},  {"\x1b[5;5~", "0/84"},
      {"\x1b[6;5~", "0/76"},  {"\x1b[1;5P", "0/5E"},  {"\x1b[1;5Q", "0/5F"},  {"\x1b[1;5R", "0/60"},
      {"\x1bOj", "42/37"},
      // Plain bytes.
      {"\r", "13/1C"},        {"\r\n", "13/1C"},      {"\n", "13/1C"},        {"\n\n", "13/1C 13/1C"},
      {"\r\r", "13/1C 13/1C"}, {"\x08", "8/0E"},      {"\x7f", "8/0E"},       {"\t", "9/0F"},
      {"a*", "97/00 42/00"},
      // Esc: alone, or before anything but "[" and "O".
      {"\x1b", "27/01"},      {"\x1bx", "27/01 120/00"}, {"\x1b\x1b[A", "27/01 0/48"},
      // UTF-8 into CP437; other high bytes are CP437 already; no CP437 code: dropped.
      {"\xc3\xbc", "129/00"}, {"\xc3\x9c", "154/00"}, {"\x81", "129/00"},     {"\xe2\x82\xac", ""},
      // A script's Esc that starts no known sequence is Esc, then typed text.
      {"\x1bOslo", "27/01 79/00 115/00 108/00 111/00"},
      {"\x1b[99~x", "27/01 91/00 57/00 57/00 126/00 120/00"},
      {"\x1b[", "27/01 91/00"},
      {"\x1b[[x", "27/01 91/00 91/00 120/00"},
      // Known keys that no dialogue uses: with Alt, the keypad 5.
      {"\x1b[1;3Aa", "97/00"}, {"\x1bOEa", "97/00"},

      // The variants of other terminals.
      {"\x1bOA", "0/48"},     {"\x1b[1~", "0/47"},    {"\x1b[4~", "0/4F"},    {"\x1b[[A", "0/3B"},
  };
  for (const SequenceCase& c : cases) EXPECT_EQ(DescribeKeys(c.bytes), c.keys) << "bytes: " << c.bytes + 1;
}

TEST(KeyDecoder, WaitsForTheRestOfASequenceUnlessTheInputPaused) {
  KeyDecoder d;
  KeyEvent k;
  d.Feed("\x1b[");
  EXPECT_FALSE(d.Next(k, false));
  d.Feed("A");
  ASSERT_TRUE(d.Next(k, false));
  EXPECT_EQ(k.keyScan, 0x48);
  // A lone Esc is the Esc key once the input pauses.
  d.Feed("\x1b");
  EXPECT_FALSE(d.Next(k, false));
  ASSERT_TRUE(d.Next(k, true));
  EXPECT_EQ(k.keyChar, 27);
  // A LF arriving after a CR of an earlier read is still dropped.
  d.Feed("\r");
  ASSERT_TRUE(d.Next(k, false));
  d.Feed("\nz");
  ASSERT_TRUE(d.Next(k, false));
  EXPECT_EQ(k.keyChar, 'z');
}

// Keys typed on a terminal, where everything in a buffer arrived at once.
std::string TerminalKeys(std::string_view bytes, bool paused) {
  KeyDecoder d;
  d.SetTerminalInput(true);
  d.Feed(bytes);
  std::string out;
  KeyEvent k;
  while (d.Next(k, paused)) out += (out.empty() ? "" : " ") + std::to_string(k.keyChar) + "/" + std::to_string(k.keyScan);
  return out;
}

TEST(KeyDecoder, OnATerminalAltKeysAndUnknownSequencesAreDropped) {
  struct Case {
    const char* bytes;
    bool paused;
    const char* keys;  // scan in decimal here
  };
  const Case cases[] = {
      {"\x1bxa", false, "97/0"},              // Alt+x
      {"\x1b\xc3\xa4" "a", false, "97/0"},   // Alt+ä, a UTF-8 character
      {"\x1b\ra", false, "97/0"},             // Alt+Enter
      {"\x1b", true, "27/1"},                 // Esc alone, after the pause
      {"\x1b\x1b[A", false, "27/1 0/72"},    // Esc, then Up
      {"\x1b[99~a", false, "97/0"},           // an unknown sequence, whole
      {"\x1bOba", false, "97/0"},
      {"\x1bO", true, ""},                    // Alt+O after the pause
      {"\x1b[A", false, "0/72"},
      // The application keypad: digits and "." typed, "+", "-", "/", Enter.
      {"\x1bOp\x1bOy\x1bOn", false, "48/0 57/0 46/0"},
      {"\x1bOk\x1bOm\x1bOo\x1bOM\x1bOj", false, "43/78 45/74 47/53 13/28 42/55"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalKeys(c.bytes, c.paused), c.keys) << "bytes: " << c.bytes + 1;
}

// A sequence longer than any key, fed in pieces as a terminal or a pipe
// delivers it: on a terminal it is dropped up to its final byte, in a
// script it is Esc and the typed characters.
TEST(KeyDecoder, OverlongSequencesFedInPieces) {
  const std::string digits(100000, '7');
  for (bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "script");
    KeyDecoder d;
    d.SetTerminalInput(terminal);
    std::string input = "\x1b[" + digits + "~z";
    std::size_t keys = 0;
    std::string last;
    KeyEvent k;
    for (std::size_t at = 0; at < input.size(); at += 4096) {
      d.Feed(std::string_view(input).substr(at, 4096));
      while (d.Next(k, false)) {
        ++keys;
        last = static_cast<char>(k.keyChar);
      }
    }
    EXPECT_EQ(last, "z");
    EXPECT_EQ(keys, terminal ? 1U : digits.size() + 4);
    EXPECT_FALSE(d.HasPending());
  }
}

TEST(KeyDecoder, HighBytesOfASingleByteCharset) {
  HighByteTable latin1{};
  latin1.fill(-1);
  latin1[0xE4 - 0x80] = 132;  // ä
  latin1[0xD6 - 0x80] = 153;  // Ö
  KeyDecoder d;
  d.UseSingleByteCharset(latin1);
  d.Feed("\xe4\xd6\xa4x");
  std::string got;
  KeyEvent k;
  while (d.Next(k, true)) got += std::to_string(k.keyChar) + " ";
  EXPECT_EQ(got, "132 153 120 ");  // a byte without a CP437 character is dropped
}

}  // namespace
}  // namespace kalvost::host
