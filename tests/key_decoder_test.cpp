// The key decoder: xterm byte sequences into PC key events.
#include <gtest/gtest.h>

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
      // Unknown or cut sequences name no key.
      {"\x1b[99~x", "120/00"}, {"\x1b[", ""},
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

}  // namespace
}  // namespace kalvost::host
