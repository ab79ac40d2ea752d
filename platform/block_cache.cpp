#include "platform/block_cache.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace kalvost::host {

namespace {

bool InRegion(const BlockCache& cache, int64_t chunk) {
  return cache.large && !cache.once && chunk >= 0 &&
         chunk < (cache.mapped ? cache.mappedChunks : static_cast<int64_t>(kMaxChunks));
}

// Where the chunks of a mapped file are read to before their bytes are
// used from the map: one buffer for all, so it is fresh memory only once.
std::vector<char> readThrough;

// The buffer of a chunk of the map while it is read; CacheFilled moves it
// into the map.
std::vector<char> pendingChunk;

}  // namespace

BlockCache::~BlockCache() {
  if (region != nullptr) ::munmap(region, regionBytes);
}

std::unique_ptr<BlockCache> MakeBlockCache(int fd, int recordSize, bool readOnly) {
  auto cache = std::make_unique<BlockCache>();
  int64_t size = recordSize > 0 ? recordSize : 1;
  cache->chunkBytes = std::max<int64_t>(1, kChunkBytes / size) * size;
  struct stat st {};
  if (::fstat(fd, &st) == 0) {
    cache->device = st.st_dev;
    cache->inode = st.st_ino;
    cache->large = st.st_size >= (readOnly ? kMappedFileBytes : kLargeFileBytes);
    if (cache->large && readOnly) {
      cache->mapped = true;
      cache->fd = fd;
      cache->mappedChunks = std::min<int64_t>(st.st_size / cache->chunkBytes, static_cast<int64_t>(kMaxChunks));
    }
  }
  return cache;
}

int64_t ChunkOf(const BlockCache& cache, int64_t at) { return at / cache.chunkBytes; }

const char* CacheView(BlockCache& cache, int64_t at, std::size_t size) {
  int64_t chunk = ChunkOf(cache, at);
  int64_t offset = at - chunk * cache.chunkBytes;
  if (cache.once) {
    if (chunk != cache.onceChunk || static_cast<std::size_t>(offset) + size > cache.onceKnown) return nullptr;
    return cache.onceBytes.data() + offset;
  }
  if (InRegion(cache, chunk)) {
    if (cache.region == nullptr) return nullptr;
    if (offset + static_cast<int64_t>(size) > cache.regionKnown[static_cast<std::size_t>(chunk)]) return nullptr;
    return cache.region + chunk * cache.chunkBytes + offset;
  }
  if (chunk != cache.lastChunk || cache.last == nullptr) {
    auto it = cache.chunks.find(chunk);
    if (it == cache.chunks.end()) return nullptr;
    cache.lastChunk = chunk;
    cache.last = &it->second;
  }
  const std::vector<char>& known = *cache.last;
  if (offset + static_cast<int64_t>(size) > static_cast<int64_t>(known.size())) return nullptr;
  return known.data() + offset;
}

bool CacheRead(BlockCache& cache, int64_t at, std::size_t size, void* buffer) {
  const char* bytes = CacheView(cache, at, size);
  if (bytes == nullptr) return false;
  std::memcpy(buffer, bytes, size);
  return true;
}

// Maps the whole chunks of a file opened for reading only; false when the
// file cannot be mapped (its chunks are then read into the map of chunks).
bool MapRegion(BlockCache& cache) {
  cache.regionBytes = static_cast<std::size_t>(cache.mappedChunks * cache.chunkBytes);
  void* p = ::mmap(nullptr, cache.regionBytes, PROT_READ, MAP_SHARED, cache.fd, 0);
  if (p == MAP_FAILED) {
    cache.large = false;
    cache.mapped = false;
    cache.regionBytes = 0;
    return false;
  }
  cache.region = static_cast<char*>(p);
  cache.regionKnown.assign(static_cast<std::size_t>(cache.mappedChunks), 0);
  return true;
}

void CachePrefetch(const BlockCache& cache, int64_t at, std::size_t size) {
  int64_t chunk = ChunkOf(cache, at);
  if (!InRegion(cache, chunk) || cache.region == nullptr) return;
  if (at - chunk * cache.chunkBytes + static_cast<int64_t>(size) > cache.regionKnown[static_cast<std::size_t>(chunk)])
    return;
  constexpr std::size_t kLine = 64;
  for (std::size_t i = 0; i < size; i += kLine) __builtin_prefetch(cache.region + at + static_cast<int64_t>(i));
}

char* CacheFillBuffer(BlockCache& cache, int64_t chunk) {
  if (cache.once) {
    cache.onceChunk = -1;  // until CacheFilled says what the read gave
    cache.onceBytes.resize(static_cast<std::size_t>(cache.chunkBytes));
    return cache.onceBytes.data();
  }
  if (InRegion(cache, chunk) && cache.mapped) {
    if (cache.region == nullptr && !MapRegion(cache)) return CacheFillBuffer(cache, chunk);
    readThrough.resize(static_cast<std::size_t>(cache.chunkBytes));
    return readThrough.data();
  }
  if (InRegion(cache, chunk)) {
    if (cache.region == nullptr) {
      cache.regionBytes = kMaxChunks * static_cast<std::size_t>(cache.chunkBytes);
      void* p = ::mmap(nullptr, cache.regionBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) {
        cache.large = false;  // the map serves every chunk then
        return CacheFillBuffer(cache, chunk);
      }
      (void)::madvise(p, cache.regionBytes, MADV_HUGEPAGE);  // a hint; small pages work too
      cache.region = static_cast<char*>(p);
      cache.regionKnown.assign(kMaxChunks, 0);
    }
    return cache.region + chunk * cache.chunkBytes;
  }
  pendingChunk.resize(static_cast<std::size_t>(cache.chunkBytes));
  return pendingChunk.data();
}

void CacheFilled(BlockCache& cache, int64_t chunk, std::size_t size) {
  if (cache.once) {
    cache.onceChunk = chunk;
    cache.onceKnown = size;
    return;
  }
  if (InRegion(cache, chunk)) {
    // A mapped chunk that came back short (the file shrank) is used no
    // further than the read reached, as the copy would be.
    cache.regionKnown[static_cast<std::size_t>(chunk)] = static_cast<uint32_t>(size);
    return;
  }
  pendingChunk.resize(size);
  auto [it, added] = cache.chunks.try_emplace(chunk);
  it->second = std::move(pendingChunk);
  pendingChunk = std::vector<char>();
  if (!added) return;
  cache.filled.push_back(chunk);
  // The oldest chunk goes first; entries of chunks dropped since are skipped.
  while (cache.chunks.size() > kMaxChunks && !cache.filled.empty()) {
    if (cache.filled.front() == cache.lastChunk) cache.last = nullptr;
    cache.chunks.erase(cache.filled.front());
    cache.filled.pop_front();
  }
  if (cache.filled.size() > 4 * kMaxChunks) {
    std::erase_if(cache.filled, [&cache](int64_t c) { return cache.chunks.count(c) == 0; });
  }
}

void CacheWrite(BlockCache& cache, int64_t at, const void* bytes, std::size_t size) {
  int64_t chunk = ChunkOf(cache, at);
  auto offset = static_cast<std::size_t>(at - chunk * cache.chunkBytes);
  if (cache.once) {
    if (chunk != cache.onceChunk) return;
    if (offset > cache.onceKnown) {
      cache.onceChunk = -1;  // beyond a gap: the copy would not be whole any more
      return;
    }
    std::memcpy(cache.onceBytes.data() + offset, bytes, size);
    cache.onceKnown = std::max(cache.onceKnown, offset + size);
    return;
  }
  if (InRegion(cache, chunk)) {
    if (cache.region == nullptr) return;
    uint32_t& known = cache.regionKnown[static_cast<std::size_t>(chunk)];
    if (cache.mapped) {
      known = 0;  // never written through the map; read again instead
      return;
    }
    if (known == 0) return;
    if (offset > known) {
      known = 0;  // beyond a gap: the copy would not be whole any more
      return;
    }
    std::memcpy(cache.region + chunk * cache.chunkBytes + offset, bytes, size);
    known = std::max(known, static_cast<uint32_t>(offset + size));
    return;
  }
  auto it = cache.chunks.find(chunk);
  if (it == cache.chunks.end()) return;
  std::vector<char>& known = it->second;
  if (offset > known.size()) {
    // Beyond a gap: the copy would not be whole any more.
    if (chunk == cache.lastChunk) cache.last = nullptr;
    cache.chunks.erase(it);
    return;
  }
  if (offset + size > known.size()) known.resize(offset + size);
  std::memcpy(known.data() + offset, bytes, size);
}

void CacheClear(BlockCache& cache) {
  cache.onceChunk = -1;
  cache.last = nullptr;
  cache.chunks.clear();
  cache.filled.clear();
  std::fill(cache.regionKnown.begin(), cache.regionKnown.end(), 0);
}

void CacheReadOnce(BlockCache& cache) {
  CacheClear(cache);
  cache.once = true;
}

}  // namespace kalvost::host
