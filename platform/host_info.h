// What the host tells about the run: the current directory, the program's
// own path, today's date, free disk space, and the mount point of a path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kalvost::host {

// The current directory in CP437, ending in "/" (the root stays "/").
std::string CurrentDirectory();
// The real path of the running program (host form).
std::string ProgramPath();
// Tests run the program inside their own process: they name the program
// file whose directory and name the resource files are looked up by.
void OverrideProgramPath(std::string hostPath);

struct DosDate {
  int year;
  int month;    // 1-12
  int day;      // 1-31
  int weekday;  // 0 = Sunday
};
DosDate Today();
// Tests fix the date the clock would give; nullopt: the clock again.
void OverrideToday(std::optional<DosDate> date);

// Bytes free for the user on the file system of the current directory.
int64_t FreeDiskSpace();
// The mount point of the file system that holds a host path (CP437): a
// host without drive letters names the place of a fault this way. "/"
// when it cannot be told.
std::string MountPointOf(const std::string& hostPath);

}  // namespace kalvost::host
