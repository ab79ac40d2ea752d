// The locks of a run on its data sets (platform/locks.h says what they are).
//
// Every job takes the lock of the data set it works on before it reads a
// byte of it, and holds it to the end of the run: exclusive when it changes
// any file of the data set (records, extension and text files, index files,
// the mask, the sort's ".NEW" and its replace), shared when it only reads.
// The agreed file is the data file, and the mask for the jobs that work on
// a mask alone. A data set that another run holds is said on the message row
// as a disk fault is (the name, W to try again, Esc to give up), not waited
// on in silence; headless, the next key answers. Given up, the job ends as an
// error naming the file, nothing changed.
#pragma once

#include <string_view>
#include <vector>

#include "platform/locks.h"

namespace kalvost {

enum class LockKind { kShared, kExclusive };

struct DataSetLockState {
  std::vector<host::FileLock> held;
};

extern DataSetLockState dataSetLocks;

// Takes the lock of the file `name` (which exists) for the rest of the run.
// A lock the run holds on that file already serves, a shared one is made
// exclusive when that is asked for. False when the user gave up on a busy
// file, or the lock cannot be taken (the run's error is reported then).
bool LockDataSet(std::string_view name, LockKind kind);
// The same for a file that may not be there: true without a lock then (the
// job says the file is missing in its own way).
bool LockDataSetIfThere(std::string_view name, LockKind kind);
// The same for a file this run made and holds open (fd): a new data set's
// data file locked before it takes its name.
bool LockMadeFile(int fd, std::string_view name);
// The locks on files that have lost their names (the data file a sort
// replaced) dropped: they guard nothing, and the file's blocks go back
// while the job goes on.
void ReleaseLocksOfGoneFiles();
// Every lock dropped: the end of the run (and tests, between runs).
void ReleaseDataSetLocks();

}  // namespace kalvost
