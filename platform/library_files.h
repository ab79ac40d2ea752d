// Files that a library writes by its own path (the SQLite export): made
// safely all the same. The layer makes the hidden temporary of safe
// creation (safe_create.h) in the directory of the name and hands its path
// to the library, which writes it through its own descriptors; the layer
// alone syncs it, renames it over the name and syncs the directory. Until
// then the name shows the old file, or nothing, whenever the program stops.
#pragma once

#include <string>
#include <string_view>

namespace kalvost::host {

// A file being made for a library. The descriptor of the temporary stays
// open until the commit, so that the file the library wrote is the very one
// put in place (a file swapped in under the hidden name is refused).
struct LibraryFile {
  int fd = -1;
  std::string hostPath;  // the name it is for
  std::string tempPath;  // the hidden file the library writes, while made

  LibraryFile() = default;
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  // A file not committed is removed.
  ~LibraryFile();
};

// Makes the empty hidden temporary for `name` (CP437, as the file layer
// takes names), with the rules and codes of CreateBlockFile
// (block_files.h): a directory gives kCannotCreate, a FIFO, device or
// socket kAccessDenied. The library opens file.tempPath; it must not follow
// a link there (the name is new and the layer's own).
int CreateLibraryFile(LibraryFile& file, std::string_view name);
// After the library has closed the file: syncs it, puts it in place over
// the name and syncs the directory. On failure the file is removed; the
// code says why.
int CommitLibraryFile(LibraryFile& file);
// Removes the file being made (nothing happens when there is none).
void DiscardLibraryFile(LibraryFile& file);

}  // namespace kalvost::host
