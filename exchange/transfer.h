// The transfer file (".TRF", beside the target mask): which field of a
// source mask goes into which field of a target mask, and the dialogue that
// edits it (TRANSFERFILEERSTELLEN).
//
// File format: CR LF text lines "k:t" (decimal, no spaces or leading zeros)
// for each source field k (1 to the source mask's field count) that goes
// into target field t > 0, in ascending k. A map that transfers nothing is
// stored as no file at all.
#pragma once

#include <array>
#include <cstdint>

#include "schema/mask.h"

namespace kalvost {

struct TransferState {
  // transferMap[k]: the target field that receives source field k (1-20),
  // 0 when it is not transferred; entry 0 unused. Values lie in 0 to 99; one
  // that names no field of the target mask transfers nothing.
  std::array<int16_t, kMaxFields + 1> transferMap{};
};

extern TransferState transfer;

void ResetTransferState();

// Fills transferMap from shell.transferName. Without that file, source field
// k goes to target field k for the fields of currentMask (the source). Lines
// whose number before the first ":" is not 1-20 are skipped; of the text
// after the ":" the first two characters are the value (not a number: 0); a
// later line for the same field wins.
void ReadTransferMap();
// Writes transferMap for the fields of currentMask to shell.transferName, or
// deletes that file when no entry is above 0. A failure is a run-time error.
void WriteTransferMap();
// TRANSFERFILEERSTELLEN and /TRANSFERFILE.
void RunTransferFile();

}  // namespace kalvost
