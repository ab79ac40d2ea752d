// Block files: open files of fixed-size records, read through a read cache
// of whole records, written with the records that follow one another
// gathered, and created safely (see safe_create.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/block_cache.h"

namespace kalvost::host {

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

// How an existing file is opened. kReadInOrder is kReadOnly for a file to
// be read through in order about once: its cache keeps only the chunk read
// last, in the same memory each time, instead of the whole file (memory
// fresh from the system costs more to fault in than the reads it saves).
enum class Access { kReadWrite, kReadOnly, kReadInOrder };

// Creates a new, empty file that replaces the existing one of that name
// when it is closed (see safe_create.h). The existing name may be a
// symbolic link, which is replaced itself (its target is not touched); a
// FIFO, device or socket gives kAccessDenied and is never opened, and so
// does an existing file the user may not write. kCannotCreate when the name
// cannot be a file (empty, or a directory).
int CreateBlockFile(BlockFile& file, std::string_view name, int recordSize);
// Opens an existing file (a symbolic link is followed, except at a name
// this run put a file at: see safe_create.h). kInvalidFunction when the
// name is a directory, kAccessDenied for a FIFO, device or socket, and at
// such a name for anything but the file put there. A file opened for reading only
// refuses every write with kAccessDenied.
int OpenBlockFile(BlockFile& file, std::string_view name, int recordSize, Access access = Access::kReadWrite);
// Record n lies at byte n * recordSize. A record not wholly in the file
// gives kReadError.
int ReadBlock(BlockFile& file, int32_t recordNo, void* buffer);
// The same record without a copy: its bytes where the file's cache holds
// them (read there first, as ReadBlock reads), or nullptr with code set to
// ReadBlock's failure. The bytes stay good until the next call on file.
const char* ViewBlock(BlockFile& file, int32_t recordNo, int& code);
// A hint that record n will be read soon: when its bytes are in memory the
// processor is asked to fetch them. Reads nothing, fails never.
void PrefetchBlock(const BlockFile& file, int32_t recordNo);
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

}  // namespace kalvost::host
