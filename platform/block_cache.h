// The read cache of a record file: chunks of whole records kept in memory
// after one read, so a walk through a file, or a page read again soon after
// it was written, costs no system call. Writes still go to the file at once
// (write-through); the cache only keeps its copy of them up to date.
//
// A chunk holds a whole number of records (never a part of one), about
// kChunkBytes, and only bytes the file really held or was written since.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kalvost::host {

constexpr int64_t kChunkBytes = 8 * 1024;
constexpr std::size_t kMaxChunks = 512;  // 4 MiB a file at the most

struct BlockCache {
  int64_t chunkBytes = 0;                                // a whole number of records
  std::unordered_map<int64_t, std::vector<char>> chunks;  // by chunk number: the bytes known
  std::deque<int64_t> filled;                            // chunk numbers, oldest first
  dev_t device = 0;  // the file, so that other descriptors of it can be told
  ino_t inode = 0;
};

std::unique_ptr<BlockCache> MakeBlockCache(int fd, int recordSize);

// The number of the chunk that holds file offset `at`, and its first byte.
int64_t ChunkOf(const BlockCache& cache, int64_t at);
// Copies bytes [at, at + size) of one record into buffer when the cache has them.
bool CacheRead(BlockCache& cache, int64_t at, std::size_t size, void* buffer);
// Keeps the bytes just read from the file for a chunk.
void CacheFill(BlockCache& cache, int64_t chunk, const char* bytes, std::size_t size);
// Brings the cache in line with a write of one record at `at`.
void CacheWrite(BlockCache& cache, int64_t at, const void* bytes, std::size_t size);
void CacheClear(BlockCache& cache);

}  // namespace kalvost::host
