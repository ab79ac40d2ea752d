// The read cache of a record file: chunks of whole records kept in memory
// after one read, so a walk through a file, or a page read again soon after
// it was written, costs no system call. Writes still go to the file at once
// (write-through); the cache only keeps its copy of them up to date.
//
// A chunk holds a whole number of records (never a part of one), about
// kChunkBytes, and only bytes the file really held or was written since.
// The chunks of a large file lie side by side in one region of memory in
// large pages, where the file is read straight in: memory fresh from the
// system costs a fault per page, and there are 512 times fewer large ones.
// A large file opened for reading only is not copied at all: the region is
// the file itself mapped into memory, and each chunk is still read once
// (into a small buffer used over and over) so that a failing disk is met
// by that read, as it would be without the map, never by a touch of the
// mapped bytes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kalvost::host {

// A whole data file (at most 32767 records of 256 bytes) fits, so a job that
// visits its records in any order, or more than once, reads each byte once.
constexpr int64_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMaxChunks = 256;  // 16 MiB a file at the most
// From this size on a file's chunks go into the region of large pages.
constexpr int64_t kLargeFileBytes = 2 * 1024 * 1024;
// From this size on a file opened for reading only is mapped: an index of
// a few thousand records already costs more in faults on fresh memory
// (one a page) than its map does (one for many pages of the file's cache).
constexpr int64_t kMappedFileBytes = 256 * 1024;

struct BlockCache {
  int64_t chunkBytes = 0;  // a whole number of records
  // A large file: chunks 0 .. kMaxChunks - 1 at region + n * chunkBytes,
  // regionKnown[n] bytes of each known (0: not read).
  bool large = false;
  char* region = nullptr;  // made at the first read
  std::size_t regionBytes = 0;
  // A large file opened for reading only: the region maps the file's first
  // mappedChunks whole chunks (the rest go to the map below); never
  // written through.
  bool mapped = false;
  int fd = -1;
  int64_t mappedChunks = 0;
  std::vector<uint32_t> regionKnown;
  // Every other chunk: by chunk number, the bytes known.
  std::unordered_map<int64_t, std::vector<char>> chunks;
  std::deque<int64_t> filled;  // chunk numbers, oldest first
  // The chunk read from last: a walk reads from it many times in a row.
  int64_t lastChunk = -1;
  const std::vector<char>* last = nullptr;
  // A file read through in order once (CacheReadOnce): only the chunk read
  // last is kept, in memory used again for the next.
  bool once = false;
  std::vector<char> onceBytes;
  int64_t onceChunk = -1;
  std::size_t onceKnown = 0;
  dev_t device = 0;  // the file, so that other descriptors of it can be told
  ino_t inode = 0;

  BlockCache() = default;
  BlockCache(const BlockCache&) = delete;
  BlockCache& operator=(const BlockCache&) = delete;
  ~BlockCache();
};

std::unique_ptr<BlockCache> MakeBlockCache(int fd, int recordSize, bool readOnly = false);

// The number of the chunk that holds file offset `at`, and its first byte.
int64_t ChunkOf(const BlockCache& cache, int64_t at);
// Copies bytes [at, at + size) of one record into buffer when the cache has them.
bool CacheRead(BlockCache& cache, int64_t at, std::size_t size, void* buffer);
// The same bytes where the cache holds them, or nullptr. The pointer stays
// good until the next call on this cache.
const char* CacheView(BlockCache& cache, int64_t at, std::size_t size);
// Asks the processor to bring bytes [at, at + size) into its cache when
// the cache holds them; nothing else happens.
void CachePrefetch(const BlockCache& cache, int64_t at, std::size_t size);
// Where the bytes of a chunk are to be read to (chunkBytes of room); then
// CacheFilled says how many the read gave.
char* CacheFillBuffer(BlockCache& cache, int64_t chunk);
void CacheFilled(BlockCache& cache, int64_t chunk, std::size_t size);
// Brings the cache in line with a write of one record at `at`.
void CacheWrite(BlockCache& cache, int64_t at, const void* bytes, std::size_t size);
void CacheClear(BlockCache& cache);
// From now on the cache keeps only the chunk read last (see BlockCache::once).
void CacheReadOnce(BlockCache& cache);

}  // namespace kalvost::host
