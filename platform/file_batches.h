// Batches of new files: the files a job creates, put in place together or
// staged for a journal (platform/journal.h) to put in place, and the
// changes in place that a journal's steps make (patches, truncation).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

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
// be put in place (see ReplaceFile, file_ops.h).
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

}  // namespace kalvost::host
