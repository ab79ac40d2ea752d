// The transfer file: a file of any bytes read into the field map for a
// source mask of any field count, and written back.
#include "exchange/transfer.h"
#include "fuzz/fuzz_target.h"
#include "run/shell_state.h"

using namespace kalvost;

KALVOST_FUZZ_TARGET("transfer_file") {
  fuzz::Input in{data, size};
  const int fieldCount = in.Byte() % 24;
  const std::string path = fuzz::ScratchFile("F.TRF", in.Rest());
  fuzz::Fresh();
  schema.currentMask.fieldCount = static_cast<int16_t>(fieldCount);
  shell.transferName = path;
  fuzz::Guarded([&] {
    ReadTransferMap();
    for (int16_t value : transfer.transferMap)
      if (value < 0 || value > 99) __builtin_trap();  // the map holds 0-99 only
    shell.transferName = fuzz::ScratchPath("OUT.TRF");
    WriteTransferMap();
  });
}
