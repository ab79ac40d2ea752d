// Advisory locks between runs: a job holds the lock of its data set's
// agreed file for its whole run, shared when it only reads, exclusive when
// it changes anything of the data set.
//
// The locks are flock() locks on the whole file. They belong to the open
// file description, not to the process as classic POSIX record locks do: a
// job that opens and closes the same file through other descriptors never
// loses its lock by a close, the threads of a run share it, and two runs
// exclude each other. They need no write access (a job that only rebuilds
// the indexes of a data file the user may not write still locks it). The
// kernel drops a lock when its descriptor is closed, also when the process
// is killed: nothing is left to clean up, and there are no lock files. On
// NFS the kernel carries them as byte-range locks of the server, so they
// hold between machines too; on SMB they hold between machines where the
// share is mounted with its POSIX extensions.
#pragma once

#include <string>
#include <string_view>

namespace kalvost::host {

namespace fileerr {
constexpr int kInUse = 243;  // another run holds a lock that conflicts
}  // namespace fileerr

struct FileLock {
  int fd = -1;  // the descriptor that holds the lock; -1: none
  bool exclusive = false;
};

// Takes the lock of the existing file `name` without waiting: 0, kInUse,
// or the code of the open (a directory, FIFO or device: kAccessDenied). When the name is
// given another file while the lock is taken (a sort puts its sorted file in
// place), the lock is taken on the file the name holds then.
// REQUIRES: lock holds no lock.
int LockFile(std::string_view name, bool exclusive, FileLock& lock);
// Takes the lock of a file this run holds open (fd) on a descriptor of its
// own, so that the lock outlives fd's close: a file the run made and is
// about to put in place. 0 or kInUse.
int LockOpenFile(int fd, bool exclusive, FileLock& lock);
// Whether lock is on the very file `name` holds now.
bool LockIsOn(const FileLock& lock, std::string_view name);
// Drops the lock (closes its descriptor).
void Unlock(FileLock& lock);
// Whether the file the lock is on has no name any more: a file that
// another took the place of (a sort's replace), whose lock guards nothing.
bool LockedFileGone(const FileLock& lock);
// Drops the lock as Unlock does, on a thread of its own: the close of the
// last descriptor of a file without a name gives its blocks back, which
// takes milliseconds for a large one, and the job need not wait for it.
void UnlockAside(FileLock& lock);
// Waits until every lock dropped aside is gone.
void AwaitUnlocksAside();

}  // namespace kalvost::host
