// Indexes built side by side: each on a thread of its own, through a page
// cache of its own, then taken over by the program's thread exactly as if
// its keys had been inserted there, one index after the other.
//
// What a build does to its tree depends on its keys alone, with one
// exception: a page made new starts from the image of the cache slot it
// takes, and the item slots it does not use reach the file as they are.
// Those images are what the indexes before it left in the five slots, known
// only once they are done. So a build starts from five stand-in images
// whose item slots are marked with their origin (IndexPage::origin), and
// the marks go wherever the items go. When the build is taken over, the
// indexes before it are done and their images known, and every marked item
// slot gets the bytes of the item it stands for. The slots' order of use is
// the other thing that carries over: a build starts from the order 1..5,
// and stand-in s is the slot that was the s-th least recently used.
//
// No host call is made on a build's thread, and nothing shared is written.
// The build's index has no file: its inserts reach their pages through
// build_pages.h, which hands out page numbers and keeps page images in
// memory and has no way to a file (the record file functions assert, in a
// debug build, that they never run inside a build). A storage error there
// (a tree too deep, a file too long) is kept and raised again on the
// program's thread where the inserts would have met it.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/index_file.h"

namespace kalvost {

struct IndexBuild;
struct IndexBuildDeleter {
  void operator()(IndexBuild* b) const;  // stops the build and waits for its thread
};
using IndexBuildPtr = std::unique_ptr<IndexBuild, IndexBuildDeleter>;

// A build of an index of key length keyLength (as CreateIndex takes it)
// named `name` (for a storage error), for at most mostKeys keys of at most
// mostLength characters that count (room is made for that many).
IndexBuildPtr PrepareIndexBuild(int keyLength, std::string_view name, int mostKeys, int mostLength);
// The next key, in insertion order; the build takes the keys while they
// come. EndBuildKeys: there are no more.
void AddBuildKey(IndexBuild& build, int16_t recordNo, std::string_view key);
void EndBuildKeys(IndexBuild& build);
// Starts the build's thread. Blocks of page entries that closed indexes
// gave back go with it.
void LaunchIndexBuild(IndexBuild& build);

// Waits for the build: -1 when every key went in, else the number of keys
// that went in before a storage error stopped it. Anything else the build
// threw (no memory) is thrown again here.
int WaitForIndexBuild(IndexBuild& build);

// The storage error exit that stopped the build, taken here.
[[noreturn]] void RaiseIndexBuildError(const IndexBuild& build);

// Hands the finished build to x, made by CreateIndex with the same key
// length and nothing inserted, and brings this thread's page cache, no slot
// of which may have an owner, to what inserting the keys into x here would
// have left. storageOk is then as the last insert left it.
void AdoptIndexBuild(IndexBuild& build, IndexFile& x);

}  // namespace kalvost
