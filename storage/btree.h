// The B-tree on an index file: key order, insertion with page splits and
// root growth, and the walk in key order from a starting key.
//
// Order 8: a page holds at most 16 items and, unless it is the root, at
// least 8; all leaves are at the same depth, at most 5 levels. Entries are
// (key, record number) pairs ordered by CompareKeys; a key may occur many
// times, once per record. There is no removal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/index_file.h"

namespace kalvost {

// 1 or -1 by the keys as unsigned bytes (a prefix is smaller); for equal
// keys recNo1 - recNo2.
int16_t CompareKeys(std::string_view key1, std::string_view key2, int16_t recNo1, int16_t recNo2);
// Adds (key cut to keyLength, recordNo); storageOk false when that exact
// pair is present already (nothing is added). recordNo is a data record
// number, at least 1. An entry that would need a sixth level ends the
// program with kRecordFileFull before anything is changed.
void InsertKey(IndexFile& x, int16_t recordNo, std::string_view key);
// The same on a thread that builds an index (index_build.h), telling
// instead whether the entry was added: storageOk is left alone (the thread
// touches nothing but its own cache), and the pages are reached through the
// build's own (build_pages.h), never a file.
// REQUIRES: x is the build's index; this thread's cache is the build's.
bool InsertBuildEntry(IndexFile& x, int16_t recordNo, std::string_view key);
// Positions on the first entry whose key is not below key (cut to
// keyLength); storageOk tells whether there is one.
void SeekKey(IndexFile& x, int16_t& recordNo, std::string_view key);
// The next entry; storageOk false at the end (and the walk starts again).
void NextKey(IndexFile& x, int16_t& recordNo, std::string& key);
void RewindIndex(IndexFile& x);
// The record numbers of the entries that follow the current one on its
// page when that page is a leaf (at most max, in walk order); 0 on an
// inner page or without a position. Reads nothing that the walk has not
// read already and moves nothing: a walk may use it to fetch the records
// it will visit next before it needs them.
int EntriesAhead(IndexFile& x, int16_t* recordNos, int max);
// Moves the position over the first n of those entries, as n calls of
// NextKey would (the last of them is then the current one), without
// looking for its page again for each.
// REQUIRES: n is at most what EntriesAhead gives.
void SkipEntriesAhead(IndexFile& x, int n);

}  // namespace kalvost
