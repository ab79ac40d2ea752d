// Injected faults: a way for the tests to make the file layer's n-th host
// call of one kind fail with a chosen errno, as a failing disk would. It is
// set only from code (nothing on the command line or in the environment
// reaches it); while it is not armed it costs the file layer one branch
// per host call.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kalvost::host {

// The host calls of the file layer, by kind.
enum class FileOp : std::size_t {
  kOpen,    // opening an existing file, creating the file a create writes to
  kRead,
  kWrite,
  kFsync,   // of a file or of its directory
  kRename,  // putting a created file in place, RenameFile, ReplaceFile
  kDelete,
  kLookUp,  // the look-up of a name's entry
  kCount
};

struct FaultSeam {
  bool armed = false;  // counting (and maybe failing) host calls
  std::array<long, static_cast<std::size_t>(FileOp::kCount)> counts{};
  FileOp op = FileOp::kOpen;
  long nth = 0;        // the call of kind op that fails first; 0: none fails
  int err = 0;
  int times = 0;       // how many calls from the nth on fail
  long fired = 0;      // calls failed so far
  // When set, every counted call is noted here: its kind and the host path
  // of its file (for a rename, the new name).
  std::vector<std::pair<FileOp, std::string>>* trace = nullptr;
};

extern FaultSeam faultSeam;

// Counting starts afresh; no call fails.
void ArmFaultSeam();
// Counting starts afresh; the nth call of kind op (counted from 1) fails
// with err, and so do the times - 1 calls of that kind after it. A call the
// disk-fault handler repeats counts again, so with times = 1 a repeat after
// the fault succeeds.
void InjectFault(FileOp op, long nth, int err, int times = 1);
void DisarmFaultSeam();
// The calls of that kind since the seam was armed.
long FileOpCount(FileOp op);

}  // namespace kalvost::host
