// What the files of the file layer share, internal to platform/: the name
// helpers (host_names.cpp), the registry of the files this run made
// (made_files.cpp), the steps of safe creation (safe_create.cpp), the table
// of hidden temporaries being written (temporaries.cpp), and what a close
// in a batch and the end of the program ask of batches, block files and
// text files (file_batches.cpp, block_files.cpp, text_files.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

struct TextFile;

// ---- Names (host_names.cpp) --------------------------------------------------

// The case fold of a host name: two names are one to DOS when their folds
// are equal.
std::u32string FoldName(std::string_view utf8);
// lstat of a host path: 0, or the errno.
int StatEntry(const std::string& path, struct stat& st);
// What a host path holds, links followed; false when it cannot be told.
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);
bool IsSpecialFile(const std::string& path);  // a FIFO, device or socket
// dir + "/" + name; name alone for an empty dir.
std::string Join(const std::string& dir, const std::string& name);
// The directory part of a host path ("." for a bare name, "/" at the root).
std::string DirectoryOf(const std::string& path);
// The parts of a host path between "/"; `absolute` tells a leading "/".
std::vector<std::string> SplitParts(const std::string& path, bool& absolute);
// The entry of dir that `part` means (see ResolveExisting): 0 and its host
// path, or a code.
int LookUpEntry(const std::string& dir, const std::string& part, std::string& path);
// Resolves the directory parts of a host path into dir (empty for the
// current directory); `last` gets the last part, empty when the path ends
// in "/". 0, or kPathNotFound, kAccessDenied, kAmbiguousName, a disk fault.
int ResolveDirectory(const std::string& path, std::string& dir, std::string& last);

// ---- The files this run made (made_files.cpp) -------------------------------
//
// A directory that others may write can have any entry swapped for a link
// between two steps of a job. So the file layer remembers the files this
// process created, and the names at which it put them, and opens such a
// name only when it still holds that very file, never through a link.

// A file: its device and inode, and its owner, as an inode freed by
// removing the file may be given to the next one made, of another user.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  uid_t owner = 0;
  bool operator==(const FileId&) const = default;
  auto operator<=>(const FileId&) const = default;
};

FileId IdOf(const struct stat& st);
// This run created the file.
void NoteMade(FileId id);
// The made file that this run put at path, or nullptr. The pointer lasts
// until the next change of the registry.
const FileId* PlacedAt(const std::string& path);
// path holds the made file id now; ForgetPlaced: no longer.
void NotePlaced(const std::string& path, FileId id);
void ForgetPlaced(const std::string& path);
std::optional<FileId> CopyOf(const FileId* id);
// After a rename from src to dst: the made file src held (`moved`, taken
// before the rename) is at dst now; without one dst holds none of this run.
void MovePlaced(const std::string& src, const std::string& dst, std::optional<FileId> moved);
// Whether the entry at path (not followed) is the made file id.
bool HoldsFile(const std::string& path, FileId id);
// Whether an existing file that is not at a name this run put it at may be
// put in place of another (ReplaceFile, PlaceStagedFile).
bool MayPutInPlace(const struct stat& st);

// ---- Safe creation (safe_create.cpp) ----------------------------------------

// Opens an existing file by its host path; a name at which this run put a
// file must still hold that very file (kAccessDenied otherwise). 0 and fd,
// or a code.
int OpenExisting(const std::string& path, int flags, bool writing, int& fd);
// Opens the hidden temporary file that a create of `path` writes to
// (accessFlags: O_RDWR or O_WRONLY); directoryCode is the code for a
// directory under the name. 0, fd and temp, or a code.
int OpenTemporary(const std::string& path, int accessFlags, int directoryCode, int& fd, std::string& temp);
// Puts a created file in place (or, in a batch, only closes it). fd is
// closed either way; on failure the temporary file is removed.
int Commit(int fd, const std::string& temp, const std::string& path);
// Closes fd and removes the temporary file.
void Abandon(int fd, const std::string& temp);
// Syncs a directory (a file system that cannot is taken at its word).
int SyncDirectory(const std::string& dir);
// Syncs the directory that holds `path`.
int SyncDirectoryOf(const std::string& path);

// ---- Temporaries (temporaries.cpp) ------------------------------------------

// A hidden name for a new file in the directory of `path` that nothing has
// yet (".<name>.<pid>-<8 hex digits>.tmp"); `attempt` counts the tries.
std::string TemporaryName(const std::string& path, unsigned attempt);
// Whether a directory entry is a temporary file of safe creation (of this
// or another run, older names included).
bool IsCreationTemporary(const std::string& entry);
// Enters a file being created in the table a terminating signal removes;
// ForgetTemporary takes it out. Safe against a signal at any moment.
void TrackTemporary(const std::string& temp);
void ForgetTemporary(const std::string& temp);

// ---- Open files (block_files.cpp, text_files.cpp) -------------------------

// The open files of one kind, by address: a file moved to another object
// is followed. Each kind keeps its list in an object that is never
// destroyed: descriptors in globals are closed after every file-scope
// object is gone.
template <class File>
struct OpenFileList {
  std::vector<File*> files;
  void Add(File* file) { files.push_back(file); }
  void Remove(File* file) { std::erase(files, file); }
  void Moved(File* from, File* to) { std::replace(files.begin(), files.end(), from, to); }
};

// ---- Batches, and the end of the program ------------------------------------

// file_batches.cpp: whether a batch is open, and the close of a created file
// in it (Commit's part while one is open): `code` is the result so far, id
// the file written. The file stays under its hidden name for the batch.
bool FileBatchOpen();
int CloseIntoBatch(int fd, int code, const std::string& temp, const std::string& path, FileId id);
// The end of the program (DiscardUnfinishedFiles), in this order: the files
// closed in an open batch are put in place (file_batches.cpp); block files
// being created are removed and records gathered for the others written
// (block_files.cpp); text files being created are removed (text_files.cpp).
void PlaceOpenBatchAtEnd();
void EndBlockFiles();
void EndTextFiles();
// text_files.cpp: opens the text file of a resolved host path (r: the code
// of resolving it).
int OpenTextAt(TextFile& file, int r, const std::string& path, bool create);

}  // namespace kalvost::host
