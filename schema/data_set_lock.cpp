/*
 * Takes, upgrades and drops the file locks that the run collects in `dataSetLocks.held`. The Lock
 * functions end in Take, which adds a lock to that list only once it has been granted, and asks
 * the user as long as another run is in the way. The two release functions empty the list again,
 * in part or whole.
 */
#include "schema/data_set_lock.h"

#include <string>
#include <utility>
#include <vector>

#include "console/critical_errors.h"
#include "console/file_lookup.h"
#include "console/file_status.h"
#include "platform/dos_path.h"
#include "platform/file_results.h"
#include "run/resources.h"
#include "run/result_line.h"

namespace kalvost {

DataSetLockState dataSetLocks;

namespace {

// Row 24 as for a disk fault: the file in use, W to try again, Esc to give
// up. True for W.
bool AskAgain(std::string_view name) {
  const std::string choice = resources.criticalTexts[14].str();
  const std::string text = ResultTextOf(kInUse, {});
  // The 3 are the blanks joining the parts: with 20 and 30 characters of text, the name gets 80 -
  // 50 - 3 = 27. It keeps at least 12, even if the row then grows past 80.
  long room = 80 - static_cast<long>(text.size() + choice.size()) - 3;
  std::string line = ShownPath(PathLastPart(name), static_cast<std::size_t>(std::max(room, 12L))) + " " + text +
                     "  " + choice;
  SaveScreenRow(23);
  int answer = CriticalChoice(line);
  RestoreScreenRow(23);
  return answer == 1;
}

// With fd at 0 or above the open file is locked, with -1 the file called `name`. Only kInUse leads
// to the question; any other failure is reported at once.
bool Take(std::string_view name, bool exclusive, int fd) {
  for (;;) {
    host::FileLock lock;
    int code = fd >= 0 ? host::LockOpenFile(fd, exclusive, lock) : host::LockFile(name, exclusive, lock);
    if (code == host::fileerr::kOk) {
      dataSetLocks.held.push_back(lock);
      return true;
    }
    if (code != host::fileerr::kInUse) {
      ReportFileFailure(code, name);
      return false;
    }
    if (!AskAgain(name)) {
      ReportError(ResultTextOf(kInUse, {}), name);
      return false;
    }
  }
}

}  // namespace

bool LockDataSet(std::string_view name, LockKind kind) {
  const bool exclusive = kind == LockKind::kExclusive;
  for (auto it = dataSetLocks.held.begin(); it != dataSetLocks.held.end(); ++it) {
    if (!host::LockIsOn(*it, name)) continue;
    // An exclusive lock serves both kinds of request, a shared one only a shared request.
    if (it->exclusive || !exclusive) return true;
    // A shared lock made exclusive: dropped and taken anew, since the run's
    // own shared lock would stand in the way of its exclusive one.
    host::Unlock(*it);
    // The erase invalidates `it`, so the loop must be left here. If Take then fails, the run holds
    // no lock on this file.
    dataSetLocks.held.erase(it);
    break;
  }
  return Take(name, exclusive, -1);
}

bool LockDataSetIfThere(std::string_view name, LockKind kind) {
  return LookUpFile(name) != host::fileerr::kOk || LockDataSet(name, kind);
}

bool LockMadeFile(int fd, std::string_view name) { return Take(name, true, fd); }

void ReleaseLocksOfGoneFiles() {
  std::vector<host::FileLock> kept;
  for (host::FileLock& lock : dataSetLocks.held) {
    if (host::LockedFileGone(lock)) {
      host::UnlockAside(lock);
    } else {
      kept.push_back(lock);
    }
  }
  // Locks just given up must leave the list, or ReleaseDataSetLocks would unlock them again.
  dataSetLocks.held = std::move(kept);
}

void ReleaseDataSetLocks() {
  for (host::FileLock& lock : dataSetLocks.held) host::Unlock(lock);
  dataSetLocks.held.clear();
  host::AwaitUnlocksAside();
}

}  // namespace kalvost
