// Key input: bytes of any kind as a terminal or a script sends them, fed in
// pieces of any size, decoded into keys.
#include "fuzz/fuzz_target.h"
#include "platform/key_decoder.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("key_input") {
  fuzz::Input in{data, size};
  const uint8_t mode = in.Byte();
  host::KeyDecoder decoder;
  decoder.SetTerminalInput((mode & 1) != 0);
  if ((mode & 2) != 0) {
    host::HighByteTable table{};
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<int16_t>(i % 3 == 0 ? -1 : 128 + i);
    decoder.UseSingleByteCharset(table);
  }
  // The first bytes give the lengths of the pieces the input arrives in.
  uint8_t pieces[4] = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
  std::string_view rest = in.Rest();
  std::size_t keys = 0;
  for (std::size_t p = 0; !rest.empty(); ++p) {
    std::size_t n = std::min<std::size_t>(rest.size(), 1 + pieces[p % 4] % 16);
    decoder.Feed(rest.substr(0, n));
    rest.remove_prefix(n);
    host::KeyEvent key;
    while (decoder.Next(key, (p & 1) != 0)) ++keys;
  }
  host::KeyEvent key;
  while (decoder.Next(key, true)) ++keys;
  // Every key takes at least one byte.
  if (keys > size) __builtin_trap();
  (void)host::DescribeKeys(in.Rest());
}
