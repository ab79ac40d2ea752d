// The character translation table: a ".SET" file of any bytes loaded,
// shown on its grid and every entry's text made.
#include "fuzz/fuzz_target.h"
#include "run/shell_state.h"
#include "tables/char_table.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("char_table") {
  const std::string path = fuzz::ScratchFile("F.SET", std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::Fresh();
  shell.charSetName = path;
  fuzz::Guarded([&] {
    LoadCharTable();
    ShowCharTable();
    for (int c = 32; c <= 255; ++c)
      if (CharTableEntryText(c).size() > 8) __builtin_trap();  // "255:ab" at the most
  });
}
