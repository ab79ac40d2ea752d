// CHECK on a data set of any bytes: a data file, an index file of its one
// indexed field (any key length) and, when asked, an extension file, read
// and checked whole. CHECK must describe any damage, never stop on it.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_target.h"
#include "maintenance/check_data_set.h"
#include "maintenance/check_findings.h"
#include "platform/dos_path.h"
#include "run/shell_state.h"
#include "schema/mask.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("check") {
  fuzz::Input in{data, size};
  const int keyLength = static_cast<int8_t>(in.Byte()) % 40;
  const std::size_t split = in.Rest().size() * in.Byte() / 256;
  const bool withExt = (in.Byte() & 1) != 0;
  const std::string_view rest = in.Rest();
  // Name (30, indexed), Text (40): key lengths past the field or the pages
  // are findings of the mask and clamped in the index.
  const std::string mask = "@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\nName@3@2@15@30@0@" + std::to_string(keyLength) +
                           "@@\r\nText@4@2@15@40@0@0@@\r\n";
  fuzz::ScratchFile("F.MSK", mask);
  const std::string dataName = fuzz::ScratchFile("F.DTA", rest.substr(0, split));
  fuzz::ScratchFile("F.1ID", rest.substr(split));
  // Without one the texts are checked in their unlimited form.
  std::error_code ec;
  if (withExt) {
    fuzz::ScratchFile("F.EXT", rest.substr(split));
  } else {
    std::filesystem::remove(fuzz::ScratchPath("F.EXT"), ec);
  }
  fuzz::Fresh();
  shell.dataName = dataName;
  DeriveDataNames(dataName);
  fuzz::Guarded([&] { (void)CheckDataSet(dataName); });
  ResetCheckState();
}
