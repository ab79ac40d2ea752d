// Whole files by name: deleting, renaming, replacing one file by another,
// syncing, and telling whether two names find one file.
#pragma once

#include <string_view>

namespace kalvost::host {

int DeleteFile(std::string_view name);
// Gives a file another name; an existing file of the new name is never
// replaced (kAccessDenied).
int RenameFile(std::string_view from, std::string_view to);
// Puts the existing file `from` in the place of `to` in one step (a crash
// leaves either the old or the new file under the name `to`), and syncs
// the directory. A `to` that is a symbolic link is followed: the file it
// points to is replaced, so data kept on another disk stays there; from
// another file system that gives kNotSameDevice. A `to` that is a
// directory, FIFO or device gives kAccessDenied. The replaced file's
// permissions are kept. `from` itself is never followed: it must be a
// regular file, and the very file this run put under that name, if it put
// one there; otherwise a file this run made, or one of the user's own
// (owned by the effective user, with no second name: the file of a stopped
// run that its journal puts in place). Anything else gives kAccessDenied,
// and so does a rename that put something else in place (the name was
// taken in between): a job never takes that for done.
int ReplaceFile(std::string_view from, std::string_view to);
// Forces what was written to the file (or directory) onto the disk.
int SyncFile(std::string_view name);
// True when both names find one existing file (the same inode, through
// any spelling, path or link); false when either is not there.
bool SameFile(std::string_view a, std::string_view b);

}  // namespace kalvost::host
