#include "storage/index_build.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

#include "platform/threads.h"
#include "storage/btree.h"
#include "storage/build_pages.h"
#include "storage/page_slots.h"
#include "storage/storage_state.h"

namespace kalvost {

// The keys of a build in insertion order, their characters one after the
// other (key i's right after key i - 1's). Room for every key at its
// longest is made at the start, but only the characters the keys have are
// written: memory never written costs nothing. After the start the build's
// thread only reads these.
struct BuildKeys {
  struct Key {
    int16_t recordNo;
    uint8_t length;
  };
  std::size_t width = 0;  // the characters kept of a key
  std::size_t cut = 0;    // the index's key length: characters beyond it never count
  std::size_t most = 0;
  std::unique_ptr<Key[]> keys;
  std::unique_ptr<char[]> chars;
};

// What the adding thread writes for every key, what the build's thread
// writes for every key and what both read lie on lines of their own: a
// line written on one core and read on another for every key costs more
// than the insert.
constexpr std::size_t kLine = 128;  // two lines: neighbours are fetched in pairs

// Read by both threads: the keys' room, fixed once made, and the word that
// hands the keys over, written once a batch.
struct alignas(kLine) SharedPart {
  BuildKeys keys;
  // Keys 0 .. (state >> 1) - 1 may be taken, and state & 1 tells that no
  // more will come (one word, so that a waiting thread sees either).
  std::atomic<std::size_t> state{0};
  std::atomic<bool> stop{false};
};

// The adding thread's own.
struct alignas(kLine) AdderPart {
  std::size_t count = 0;  // keys added
  std::size_t used = 0;   // their characters
  bool complete = false;  // its own copy of state & 1
};

struct IndexBuild {
  SharedPart shared;
  AdderPart adder;
  // The build thread's (and the waiting thread's once it is done).
  IndexFile index;  // stands for the index that takes the build over
  PageCache cache;
  int inserted = 0;
  bool lastAdded = true;
  bool failed = false;
  DeferredStorageError error;
  std::exception_ptr thrown;
  std::thread thread;
  bool waited = false;
};

namespace {

// Origins of stand-in s, item j (see kOriginTailCut).
uint8_t OriginOf(int s, int j) { return static_cast<uint8_t>(16 * (s - 1) + j); }

// Every slot of a cache without an owner; with dirty, none dirty either.
[[maybe_unused]] bool NoSlotOwned(const PageCache& cache) {
  for (int s = 1; s <= 5; ++s) {
    const CacheSlot& slot = cache.slots[static_cast<std::size_t>(s)];
    if (slot.owner != nullptr || slot.dirty) return false;
  }
  return true;
}

// Every page number the build handed out (1 .. fileLength - 1) has its
// entry, made for it.
[[maybe_unused]] bool AllPagesMade(const IndexBuild& b) {
  const BuiltPages& built = b.index.built;
  for (int16_t p = 1; p < b.index.file.fileLength; ++p) {
    const auto i = static_cast<std::size_t>(p);
    if (i >= built.made.size() || built.made[i] == 0) return false;
    const CacheSlot& e = built.blocks[i / BuiltPages::kBlockPages][i % BuiltPages::kBlockPages];
    if (e.owner != &b.index || e.pageNo != p) return false;
  }
  return true;
}

void RunBuild(IndexBuild& b) {
  activePageCache = &b.cache;
  deferStorageErrors = true;
  for (int s = 1; s <= 5; ++s) {
    CacheSlot& slot = b.cache.slots[static_cast<std::size_t>(s)];
    slot.owner = nullptr;
    slot.kept = nullptr;
    slot.dirty = false;
    // Nothing is known of the images' key characters: every page made from
    // one has them made 0 when it is next taken from its entry, as it
    // would be had the image held characters there (and if it held 0s,
    // that changes nothing).
    slot.zeroFrom = kMaxKeyLength;
    for (int j = 1; j <= kPageItems; ++j) slot.page.origin[static_cast<std::size_t>(j)] = OriginOf(s, j);
  }
  b.cache.order = {1, 2, 3, 4, 5};
  try {
    std::size_t state = b.shared.state.load(std::memory_order_acquire);
    std::size_t at = 0;  // key i's characters
    for (std::size_t i = 0;; ++i) {
      while (i == state >> 1 && (state & 1) == 0) {
        b.shared.state.wait(state, std::memory_order_acquire);
        state = b.shared.state.load(std::memory_order_acquire);
      }
      if (i == state >> 1 || b.shared.stop.load(std::memory_order_relaxed)) break;
      assert(i < state >> 1 && i < b.shared.keys.most);  // key i was published
      const BuildKeys::Key& k = b.shared.keys.keys[i];
      b.lastAdded = InsertBuildEntry(b.index, k.recordNo, std::string_view(b.shared.keys.chars.get() + at, k.length));
      at += k.length;
      ++b.inserted;
    }
    ReleaseBuiltSlots(b.index);  // as the close would: the slots keep copies of what they showed
    assert(NoSlotOwned(b.cache) && b.inserted <= static_cast<int>(b.shared.keys.most));
  } catch (const DeferredStorageError& e) {
    b.failed = true;
    b.error = e;
  } catch (...) {
    b.thrown = std::current_exception();
  }
}

// Waits for the build's thread; a build without one (none could be made)
// runs here and now, its keys all given by then, with this thread's cache
// and error handling put back afterwards.
void Join(IndexBuild& b) {
  if (b.waited) return;
  b.waited = true;
  if (b.thread.joinable()) {
    b.thread.join();
    return;
  }
  PageCache* cache = activePageCache;
  const bool defer = deferStorageErrors;
  RunBuild(b);
  activePageCache = cache;
  deferStorageErrors = defer;
}

// Hands keys to the build's thread: after every kBatch keys and at the end,
// so that a waiting thread is not woken for each.
constexpr std::size_t kBatch = 1024;

void Publish(IndexBuild& b) {
  // Keys once given stay given, and the last word says so once only.
  assert((b.shared.state.load(std::memory_order_relaxed) >> 1) <= b.adder.count);
  assert((b.shared.state.load(std::memory_order_relaxed) & 1) == 0);
  b.shared.state.store(b.adder.count << 1 | (b.adder.complete ? 1 : 0), std::memory_order_release);
  b.shared.state.notify_one();
}

}  // namespace

void IndexBuildDeleter::operator()(IndexBuild* b) const {
  b->shared.stop = true;
  EndBuildKeys(*b);
  if (!b->thread.joinable()) b->waited = true;  // never started: nothing to stop
  Join(*b);
  delete b;
}

IndexBuildPtr PrepareIndexBuild(int keyLength, std::string_view name, int mostKeys, int mostLength) {
  IndexBuildPtr b(new IndexBuild);
  // The state CreateIndex gives a new index, without its file.
  IndexFile& x = b->index;
  x.keyLength = static_cast<int16_t>(ClampKeyLength(keyLength));
  x.building = true;
  RecordFile& f = x.file;
  f.name = name;
  f.recordSize = IndexRecordSize(x.keyLength);
  f.fileLength = 1;
  f.freeListChecked = true;
  f.indexPages = true;
  BuildKeys& k = b->shared.keys;
  k.width = static_cast<std::size_t>(std::clamp<int>(mostLength, 0, x.keyLength));
  k.cut = static_cast<std::size_t>(x.keyLength);
  k.most = static_cast<std::size_t>(std::max(mostKeys, 0));
  k.keys.reset(new BuildKeys::Key[k.most]);
  k.chars.reset(new char[k.most * k.width]);
  return b;
}

void AddBuildKey(IndexBuild& b, int16_t recordNo, std::string_view key) {
  const BuildKeys& k = b.shared.keys;
  const std::size_t i = b.adder.count;
  if (i == k.most) throw std::length_error("more keys than records");
  if (std::min(key.size(), k.cut) > k.width) throw std::length_error("a key longer than its field");
  key = key.substr(0, k.width);
  assert(!b.adder.complete && i < k.most && key.size() <= k.width);
  k.keys[i] = {recordNo, static_cast<uint8_t>(key.size())};
  assert(b.adder.used + key.size() <= k.most * k.width);
  std::memcpy(k.chars.get() + b.adder.used, key.data(), key.size());
  b.adder.used += key.size();
  b.adder.count = i + 1;
  if (b.adder.count % kBatch == 0) Publish(b);
}

void EndBuildKeys(IndexBuild& b) {
  if (b.adder.complete) return;
  b.adder.complete = true;
  Publish(b);
}

void LaunchIndexBuild(IndexBuild& b) {
  if (b.thread.joinable() || b.waited) return;
  auto& spare = ActivePageCache().spareBlocks;
  b.cache.spareBlocks = std::move(spare);
  spare.clear();
  try {
    b.thread = host::StartQuietThread([&b] { RunBuild(b); });
  } catch (const std::system_error&) {
    // No thread to be had: the build runs when it is waited for.
  }
}

int WaitForIndexBuild(IndexBuild& b) {
  Join(b);
  if (b.thrown) std::rethrow_exception(b.thrown);
  return b.failed ? b.inserted : -1;
}

void RaiseIndexBuildError(const IndexBuild& b) {
  if (b.error.named) StorageErrorExit(b.error.code, b.error.name, b.error.advice);
  StorageErrorExit(b.error.code);
}

void AdoptIndexBuild(IndexBuild& b, IndexFile& x) {
  Join(b);
  PageCache& cache = ActivePageCache();
  assert(&cache != &b.cache && NoSlotOwned(cache) && OrderOk(cache.order) && OrderOk(b.cache.order));
  assert(x.building && x.root == 0 && x.file.fileLength == 1 && x.keyLength == b.index.keyLength);
  assert(b.thrown || (NoSlotOwned(b.cache) && AllPagesMade(b)));
  const std::array<int, 5> before = cache.order;
  // The true images of the stand-ins, before the slots change.
  std::array<IndexPage, 6> start;
  for (int s = 1; s <= 5; ++s)
    start[static_cast<std::size_t>(s)] = cache.slots[static_cast<std::size_t>(before[static_cast<std::size_t>(s - 1)])].page;
  const auto k = static_cast<std::size_t>(b.index.keyLength);
  auto resolve = [&start, k](IndexPage& page) {
    for (std::size_t j = 1; j <= kPageItems; ++j) {
      const uint8_t o = page.origin[j];
      if (o == 0) continue;
      const int t = (o & ~kOriginTailCut) - 1;
      assert(t >= 0 && t < 5 * kPageItems);  // as OriginOf made it
      const IndexPage& from = start[static_cast<std::size_t>(t / 16 + 1)];
      const auto i = static_cast<std::size_t>(t % 16 + 1);
      page.items[j] = from.items[i];
      page.heads[j] = from.heads[i];
      if ((o & kOriginTailCut) != 0) std::memset(page.items[j].key + k, 0, kMaxKeyLength - k);
      page.origin[j] = 0;
    }
  };
  BuiltPages& built = b.index.built;
  for (std::size_t p = 1; p < built.made.size(); ++p) {
    if (built.made[p] == 0) continue;
    CacheSlot& e = built.blocks[p / BuiltPages::kBlockPages][p % BuiltPages::kBlockPages];
    resolve(e.page);
    e.owner = &x;
  }
  for (int c = 1; c <= 5; ++c) {
    CacheSlot& own = b.cache.slots[static_cast<std::size_t>(c)];
    resolve(own.page);
    CacheSlot& slot = cache.slots[static_cast<std::size_t>(before[static_cast<std::size_t>(c - 1)])];
    slot.owner = nullptr;
    slot.kept = nullptr;
    slot.dirty = false;
    slot.pageNo = own.pageNo;
    slot.zeroFrom = own.zeroFrom;
    slot.page = own.page;
  }
  for (std::size_t i = 0; i < 5; ++i) cache.order[i] = before[static_cast<std::size_t>(b.cache.order[i] - 1)];
  assert(OrderOk(cache.order));
  b.shared.keys = BuildKeys{};
  x.root = b.index.root;
  x.file.fileLength = b.index.file.fileLength;
  x.built = std::move(built);
  for (auto& block : b.cache.spareBlocks) cache.spareBlocks.push_back(std::move(block));
  b.cache.spareBlocks.clear();
  if (b.inserted > 0) storage.storageOk = b.lastAdded;
}

}  // namespace kalvost
