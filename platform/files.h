// The file layer: DOS file semantics on the host's file system.
//
// Names are CP437 texts as the user typed them or as the database stores
// them, of any length. Both "/" and "\" separate directories. A name that
// exists is found whatever the case of each of its parts (see
// ResolveExisting for which entry is taken when several differ only in
// case); creating a file whose name matches an existing one that way
// replaces that file, so no second name differing only in case appears.
//
// Files are created safely: a new file is written as a hidden temporary file
// in its directory and takes its name only when it is closed successfully
// (flushed, synced, renamed into place, the directory synced). Until then
// the name shows the old file, or nothing. A file still being created when
// the program ends is removed (DiscardUnfinishedFiles).
//
// The files a run creates stay its own: the layer remembers each one
// (device, inode and owner) and the name it put it at. A name that held such
// a file is opened again (OpenBlockFile, OpenTextFile, PatchFile,
// TruncateFile) only while it holds that very file: never through a
// symbolic link (O_NOFOLLOW), and anything else under the name gives
// kAccessDenied, so that nobody who may write the directory can make the
// program write into another file by swapping a link in between two steps
// of a job. Files that were there before the run are opened through links
// as ever. Renaming, replacing and deleting through the layer keep the
// names up to date.
//
// Results are the DOS error numbers and the file layer's own numbers (see
// fileerr).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/block_cache.h"

namespace kalvost::host {

namespace fileerr {
constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;   // open: the name is a directory
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kNoMoreFiles = 18;
constexpr int kReadError = 100;       // read error, or a read beyond the end
constexpr int kWriteError = 101;      // write error, for example a full disk
constexpr int kNotOpen = 103;
constexpr int kDeviceFaultBase = 150; // 150 + critical code: a fault not retried
constexpr int kCannotCreate = 241;    // create: the name cannot be a file
constexpr int kAmbiguousName = 242;   // the name fits several entries that differ only in case
constexpr int kNotSameDevice = 17;    // a replace across two file systems
}  // namespace fileerr

// The result code for a host errno; `writing` tells a write from a read.
int ErrorCodeOf(int errnoValue, bool writing);

// Disk faults. A host call that fails with a medium fault (the ones DOS
// raised as critical errors) asks the handler with the critical-error code
// (see CriticalCodeOf) and the host path of the failing file; true repeats
// the call, false fails it with 150 + code. Without a handler the call
// fails. A failed fsync is never repeated and asks no one: the data it was
// to bring to the disk may be lost already, and a second fsync could report
// success for it. A full disk is no medium fault: it gives 101.
using DiskFaultHandler = bool (*)(int criticalCode, const std::string& hostPath);
void SetDiskFaultHandler(DiskFaultHandler handler);
// Whether a result code is a disk fault the handler was asked about and
// failed (150 + critical-error code).
constexpr bool IsDeviceFault(int code) {
  return code >= fileerr::kDeviceFaultBase && code <= fileerr::kDeviceFaultBase + 15;
}
// The critical-error code of a failing host call, or -1 for an errno that
// is no medium fault: 0 read-only file system (write-protected); 2 no
// medium, no device (not ready); 10 an I/O error while writing, 11 while
// reading; 12 any other fault of the medium or of the file system on it.
int CriticalCodeOf(int errnoValue, bool writing);
// The mount point of the file system that holds a host path (CP437): a
// host without drive letters names the place of a fault this way. "/"
// when it cannot be told.
std::string MountPointOf(const std::string& hostPath);

// ---- Names -----------------------------------------------------------------

// The host form of a name: "\" becomes "/", CP437 becomes UTF-8. No lookup.
std::string ToHostPath(std::string_view dosName);

// The existing file or directory that a name means. Each part of the path
// is looked up in its directory: the entry of exactly that name; else the
// one entry that equals it but for case; of several such entries, the one
// whose case pattern is the part's (see CasePattern). A part that fits
// several entries and none of them by its pattern is ambiguous.
//
// Entries that differ only in case ("ADR.DTA" beside "adr.dta") mean that
// the directory holds two sets of files of that base name (the last part up
// to its first "."). Names of such a base are then found only in their own
// case pattern: with ADR.* and adr.* side by side, "adr.msk" never finds
// "ADR.MSK" when "adr.msk" is missing, so one set is never taken for the
// other.
//
// 0, or kFileNotFound (last part missing), kPathNotFound (a directory part
// missing), kAccessDenied (a directory cannot be searched), kAmbiguousName.
int ResolveExisting(std::string_view dosName, std::string& hostPath);

// The host path under which a file of that name is created: the existing
// entry that the name finds as above, otherwise the name as given in its
// (resolved) directory. 0 or kPathNotFound, kAccessDenied, kAmbiguousName,
// kFileNotFound (empty name).
int ResolveForCreate(std::string_view dosName, std::string& hostPath);

// The case pattern of a name: for each of its parts between dots, whether
// its letters are all upper case, all lower case, mixed, or absent. "ADR.DTA"
// and "KUNDEN.1ID" share one, "adr.dta" has another, "Adr.dta" a third.
std::string CasePattern(std::string_view hostName);

// Case-insensitive DOS wildcard match ("*" any run, "?" one character). A
// name without a "." matches as if it ended in one, so "*.*" matches every
// name and "*." the names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// ---- Fixed-size records --------------------------------------------------

// An open file of fixed-size records. Reads are served from a read cache of
// whole records (block_cache.h), so a walk through the file costs one system
// call per chunk. Records written at the end of the file, one after another,
// are gathered and written in one call when 64 KiB have come, and before any
// other operation on the file (any descriptor of it) or its close; other
// writes are one call each. Disk space for gathered records is set aside
// before they are taken, and never beyond the file size limit, so a full
// disk or the limit fails the very write that meets it, as without
// gathering. When a gathered write still fails (a device fault), the
// records that reached the file whole stay, the rest are cut off, and the
// operation that wrote them reports the failure. The file is closed when the
// descriptor is destroyed (gathered records written first); a file still
// being created is then removed, not put in place.
struct BlockFile {
  int fd = -1;
  int recordSize = 0;
  bool readOnly = false;
  std::string hostPath;  // the file's name on the host
  std::string tempPath;  // while being created: the file written to
  std::unique_ptr<BlockCache> cache;
  std::vector<char> gathered;  // records for gatheredAt on, not yet written
  int64_t gatheredAt = 0;
  int64_t end = 0;       // the file's size, gathered records included
  int64_t reserved = 0;  // disk space set aside up to here

  BlockFile() = default;
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;
  BlockFile(BlockFile&& other) noexcept;
  BlockFile& operator=(BlockFile&& other) noexcept;
  ~BlockFile();
};

// How an existing file is opened.
enum class Access { kReadWrite, kReadOnly };

// Creates a new, empty file that replaces the existing one of that name
// when it is closed (see the safe creation above). The existing name may
// be a symbolic link, which is replaced itself (its target is not touched);
// a FIFO, device or socket gives kAccessDenied and is never opened, and so
// does an existing file the user may not write. kCannotCreate when the name
// cannot be a file (empty, or a directory).
int CreateBlockFile(BlockFile& file, std::string_view name, int recordSize);
// Opens an existing file (a symbolic link is followed, except at a name
// this run put a file at: see the top). kInvalidFunction when the name is a
// directory, kAccessDenied for a FIFO, device or socket, and at such a name
// for anything but the file put there. A file opened for reading only
// refuses every write with kAccessDenied.
int OpenBlockFile(BlockFile& file, std::string_view name, int recordSize, Access access = Access::kReadWrite);
// Record n lies at byte n * recordSize. A record not wholly in the file
// gives kReadError.
int ReadBlock(BlockFile& file, int32_t recordNo, void* buffer);
int WriteBlock(BlockFile& file, int32_t recordNo, const void* buffer);
// Writes count records from firstRecord on in one call.
int WriteBlocks(BlockFile& file, int32_t firstRecord, int32_t count, const void* buffer);
// The file's size in bytes.
int BlockFileBytes(BlockFile& file, int64_t& bytes);
// Cuts the file to its first `bytes` bytes.
int TruncateBlockFile(BlockFile& file, int64_t bytes);
// Closes the file; a created file is put in place now. Any failure (the
// created file then stays out of place) gives its code.
int CloseBlockFile(BlockFile& file);
// Closes the file; a created file is removed instead of put in place.
void DiscardBlockFile(BlockFile& file);
bool BlockFileOpen(const BlockFile& file);
// True while a created file is open and not yet in place.
bool BlockFileIsNew(const BlockFile& file);

// ---- Text files ----------------------------------------------------------

// A buffered text file of CP437 lines. Reading takes CR LF, LF or CR as a
// line end and stops at Ctrl-Z; writing ends every line in CR LF. Read and
// write failures are run-time errors (they throw RunError); opening and
// creating report codes. A created file is put in place only by
// CloseTextFile; one destroyed before is removed.
struct TextFile {
  int fd = -1;
  bool writing = false;
  bool ended = false;        // reading: the end (or a Ctrl-Z) was reached
  std::string buffer;
  std::size_t readPos = 0;
  std::string hostPath;
  std::string tempPath;      // writing: the file written to until the close

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  ~TextFile();
};

// For reading; a directory, FIFO, device or socket gives kAccessDenied.
int OpenTextFile(TextFile& file, std::string_view name);
// For a reader to which a file that cannot be opened is a file that is not
// there: true when it opened. A disk fault on the way is no absent file:
// it is a run-time error, so that nothing is made from a file that could
// not be read.
bool OpenTextFileIfThere(TextFile& file, std::string_view name);
// For writing: a new file that replaces the existing one when it is closed,
// with the rules and codes of CreateBlockFile (a directory gives
// kAccessDenied).
int CreateTextFile(TextFile& file, std::string_view name);
bool TextFileOpen(const TextFile& file);
// True when no line is left.
bool TextEof(TextFile& file);
// The next line without its line end; empty at the end.
std::string ReadTextLine(TextFile& file);
// The same, keeping only the first `keep` characters of the line: the rest
// of it is read and dropped, so a line of any length, or a file without
// line ends, costs no more memory than the part that is kept.
std::string ReadTextLine(TextFile& file, std::size_t keep);
void WriteText(TextFile& file, std::string_view text);
void WriteTextLine(TextFile& file, std::string_view line);  // text + CR LF
// Flushes and closes, and puts a created file in place; a failure is a
// run-time error, and the created file is then removed.
void CloseTextFile(TextFile& file);

// ---- Many files of one directory --------------------------------------------

// A job that opens or creates thousands of files of one directory (the
// per-record text files) reads the directory once, instead of searching it
// for every name that is not there in exactly the spelling asked for. The
// set holds the case folds of the entries as they were read and of the
// files created, renamed or deleted through it since (once for each entry:
// names differing only in case share a fold), so it is right while no other
// program changes the directory during the job.
struct DirectoryNames {
  std::unordered_multiset<std::u32string> folds;
};
// Reads the directory that holds the file dosName names (dosName's last
// part is not looked at). 0, or kPathNotFound / kAccessDenied.
int ReadDirectoryNames(std::string_view dosName, DirectoryNames& names);
// False when no entry of the directory has dosName's last part in any
// spelling: there is nothing of that name to open.
bool MayExist(const DirectoryNames& names, std::string_view dosName);
// CreateTextFile for a file of that directory. A name that is not there in
// any spelling is created as given without a search.
int CreateTextFileIn(DirectoryNames& names, TextFile& file, std::string_view dosName);
// RenameFile within that directory; a new name that is not there in any
// spelling is taken as given without a search.
int RenameFileIn(DirectoryNames& names, std::string_view from, std::string_view to);
// DeleteFile of a file of that directory.
int DeleteFileIn(DirectoryNames& names, std::string_view dosName);

// ---- Batches of new files -----------------------------------------------------

// A job that creates many files puts them in place together. While a batch
// is open, closing a created file (a block or a text file) writes it out and
// closes it, but leaves it under its hidden name; CommitFileBatch then syncs
// the file system once, renames the files into place in the order they were
// closed, and syncs each of their directories once. Every file is thus on
// the disk before it appears under its name, as a single created file is,
// for one sync instead of two per file. Batches nest: only the outermost
// commit puts the files in place. A commit that fails removes the files not
// yet in place and gives the code; files renamed before stay.
// AbandonFileBatch removes every file of the batch not yet in place. At the
// end of the program (DiscardUnfinishedFiles) the files closed in an open
// batch are put in place: each is complete.
void BeginFileBatch();
int CommitFileBatch();
void AbandonFileBatch();
// A name as a journal (platform/journal.h) writes it: "%", control
// characters and DEL as %XX, everything else as it is.
std::string JournalForm(std::string_view name);
// A finished file of a batch under its hidden name, and the name it is for
// (both host paths).
struct StagedFile {
  std::string temp;
  std::string path;
};
// Ends the outermost batch like CommitFileBatch, but leaves every file
// under its hidden name, synced (and the directory synced), and hands the
// pairs to the caller, who puts them in place through a journal
// (platform/journal.h). From now on no end of the program removes them. A
// failure removes them all and gives its code.
int StageFileBatch(std::vector<StagedFile>& staged);
// Renames a staged file over its name. kFileNotFound when the hidden file
// is gone (it was placed before); kAccessDenied when it is no file that may
// be put in place (see ReplaceFile).
int PlaceStagedFile(const StagedFile& file);
// Bytes to be written at an offset of a file.
struct FilePatch {
  int64_t offset = 0;
  std::string bytes;
};
// Writes the patches into an existing file (through a link, except at a
// name this run put a file at), in order, with one open; not synced
// (SyncFile does). A FIFO, device or socket gives kAccessDenied.
int PatchFile(std::string_view name, const std::vector<FilePatch>& patches);
// Cuts an existing file (through a link, except at a name this run put a
// file at) to its first `bytes` bytes, or makes it that long.
int TruncateFile(std::string_view name, int64_t bytes);

// ---- Directory search ------------------------------------------------------

// Search attributes as DOS has them.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrArchive = 0x20;

struct FindState {
  std::vector<std::string> names;  // CP437 names, in name order
  std::size_t next = 0;
};

// Find-first: the regular files of the pattern's directory whose names
// match its last part. In a listing (a last part with wildcards) names
// starting with "." are hidden and match only when kAttrHidden is asked
// for, and the temporary files of safe creation never match; directories
// never match. A last part without wildcards is looked up as
// ResolveExisting looks it up, so a file named only by an extension
// (".MSK") is found like any other. 0 found
// (name set), kNoMoreFiles nothing matches, kPathNotFound the directory is
// missing, kAccessDenied it cannot be read or searched, kAmbiguousName,
// kFileNotFound for an empty pattern.
int FindFirst(std::string_view pattern, uint8_t attributes, FindState& state, std::string& name);
// Find-next: 0 and the next name, or kNoMoreFiles.
int FindNext(FindState& state, std::string& name);

// ---- Other services --------------------------------------------------------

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
// Removes every file still being created and closes its descriptor: the
// end of the program leaves nothing half-written behind.
void DiscardUnfinishedFiles();
// Removes what killed runs left in the directory that holds the file dosName
// names (dosName's last part is not looked at): every hidden temporary of
// safe creation, ".<name>.<pid>-<8 hex digits>.tmp", whose process is gone
// (no process has that pid: a pid taken since by another process keeps its
// file). A temporary that a journal of the directory names is kept: the
// entries ending in ".kalvost-journal" are read, and a temporary whose name
// occurs anywhere in the text of one of them stays. 0; or kPathNotFound /
// kAccessDenied when the directory cannot be read, and the code of a
// journal that cannot be read, and nothing is removed; or the code of the
// first temporary that could not be removed (the others still are).
int RemoveStaleTemporaries(std::string_view dosName);
// Forgets the files this run made (see the top): a new run of the program
// inside the same process (the tests) starts without them.
void ForgetMadeFiles();
// Forces what was written to the file (or directory) onto the disk.
int SyncFile(std::string_view name);
// True when both names find one existing file (the same inode, through
// any spelling, path or link); false when either is not there.
bool SameFile(std::string_view a, std::string_view b);
// The same for a signal that ends the program: only unlinks the files
// still being created, and is safe to call from a signal handler at any
// moment.
void UnlinkUnfinishedFilesNow();
// A scratch file (host path) that SIGTERM and SIGHUP remove as they remove
// the files still being created, until it is let go again.
void RemoveAtTermination(const std::string& hostPath);
void KeepAtTermination(const std::string& hostPath);
// Makes SIGTERM and SIGHUP remove the files still being created before they
// end the program as they would have (the terminal console adds its own
// restoring of the terminal).
void InstallTerminationCleanup();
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

// Bytes free for the user on the file system of the current directory.
int64_t FreeDiskSpace();

}  // namespace kalvost::host
