#include "platform/block_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace kalvost::host {

std::unique_ptr<BlockCache> MakeBlockCache(int fd, int recordSize) {
  auto cache = std::make_unique<BlockCache>();
  int64_t size = recordSize > 0 ? recordSize : 1;
  cache->chunkBytes = std::max<int64_t>(1, kChunkBytes / size) * size;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    cache->device = st.st_dev;
    cache->inode = st.st_ino;
  }
  return cache;
}

int64_t ChunkOf(const BlockCache& cache, int64_t at) { return at / cache.chunkBytes; }

bool CacheRead(BlockCache& cache, int64_t at, std::size_t size, void* buffer) {
  int64_t chunk = ChunkOf(cache, at);
  auto it = cache.chunks.find(chunk);
  if (it == cache.chunks.end()) return false;
  int64_t offset = at - chunk * cache.chunkBytes;
  if (offset + static_cast<int64_t>(size) > static_cast<int64_t>(it->second.size())) return false;
  std::memcpy(buffer, it->second.data() + offset, size);
  return true;
}

void CacheFill(BlockCache& cache, int64_t chunk, const char* bytes, std::size_t size) {
  auto [it, added] = cache.chunks.try_emplace(chunk);
  it->second.assign(bytes, bytes + size);
  if (!added) return;
  cache.filled.push_back(chunk);
  // The oldest chunk goes first; entries of chunks dropped since are skipped.
  while (cache.chunks.size() > kMaxChunks && !cache.filled.empty()) {
    cache.chunks.erase(cache.filled.front());
    cache.filled.pop_front();
  }
  if (cache.filled.size() > 4 * kMaxChunks) {
    std::erase_if(cache.filled, [&cache](int64_t c) { return cache.chunks.count(c) == 0; });
  }
}

void CacheWrite(BlockCache& cache, int64_t at, const void* bytes, std::size_t size) {
  int64_t chunk = ChunkOf(cache, at);
  auto it = cache.chunks.find(chunk);
  if (it == cache.chunks.end()) return;
  std::vector<char>& known = it->second;
  auto offset = static_cast<std::size_t>(at - chunk * cache.chunkBytes);
  if (offset > known.size()) {
    // Beyond a gap: the copy would not be whole any more.
    cache.chunks.erase(it);
    return;
  }
  if (offset + size > known.size()) known.resize(offset + size);
  std::memcpy(known.data() + offset, bytes, size);
}

void CacheClear(BlockCache& cache) {
  cache.chunks.clear();
  cache.filled.clear();
}

}  // namespace kalvost::host
