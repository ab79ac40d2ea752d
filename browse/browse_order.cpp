/*
 * Builds the list of record numbers a browse walks through and moves within it. BuildBrowseOrder
 * fills browse.order from the data file and, for a field, from its index; the moves and finds then
 * pick a position in that list, and MoveBrowseTo loads the record there, so position, record
 * number and contents change together. The index walks take storage.storageOk turning false as
 * their end and set it back to true afterwards.
 */
#include "browse/browse_order.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "browse/browse_state.h"
#include "exchange/data_set.h"
#include "maintenance/index_rebuild.h"
#include "platform/strings.h"
#include "schema/mask.h"
#include "storage/index_file.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

void ReadShown(int16_t recordNo) {
  ReadRecord(storage.dataFile, recordNo, &browse.shown);
  browse.shownNo = recordNo;
}

// Whether the rebuild gives record `record` an entry in field n's index:
// in use, holding something, and the field's key neither empty nor NUL.
bool HasEntry(const DataRecord& record, int n) {
  if (record.status != 0 || !RecordHasContent(record.recordText)) return false;
  std::string_view key = ExtractFieldKey(record.recordText, n);
  return !key.empty() && key[0] != '\0';
}

std::string Folded(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = UpCase(c);
  return folded;
}

}  // namespace

void BuildBrowseOrder(int field) {
  // shownNo is cleared further down, so the number to return to is taken first.
  const int16_t keep = browse.shownNo;
  browse.order.clear();
  browse.orderField = field;
  // Record numbers start at 1, so a file length of 5 means records 1 to 4.
  const int last = RecordFileLength(storage.dataFile) - 1;
  // inUse[r]: 1 in use, 2 in use and given its place already.
  std::vector<uint8_t> inUse(static_cast<std::size_t>(last + 1), 0);
  DataRecord record{};
  for (int r = 1; r <= last; ++r) {
    ReadRecord(storage.dataFile, static_cast<int16_t>(r), &record);
    if (record.status != 0) continue;
    // Records without an entry are placed during this pass, which puts them before everything from
    // the index. With records 1 to 4 in use, 2 empty in the field and the index giving 4, 1, 3,
    // the order is 2, 4, 1, 3.
    if (field == 0 || !HasEntry(record, field)) {
      browse.order.push_back(static_cast<int16_t>(r));
      inUse[static_cast<std::size_t>(r)] = 2;
    } else {
      inUse[static_cast<std::size_t>(r)] = 1;
    }
  }
  if (field != 0) {
    int16_t recordNo = 0;
    RewindFieldIndex(field);
    SeekFieldKey(field, recordNo, "");
    while (storage.storageOk) {
      // The range test must come first, as it guards the vector access; the value 1 then rules out
      // free records and those already placed.
      if (recordNo >= 1 && recordNo <= last && inUse[static_cast<std::size_t>(recordNo)] == 1) {
        browse.order.push_back(recordNo);
        inUse[static_cast<std::size_t>(recordNo)] = 2;
      }
      NextFieldKey(field, recordNo);
    }
    // A record in use that the index does not list (an index older than
    // the data) is still shown: at the end, in record order.
    for (int r = 1; r <= last; ++r)
      if (inUse[static_cast<std::size_t>(r)] == 1) browse.order.push_back(static_cast<int16_t>(r));
    // The walk ended with storageOk false; left so, the end of the index would look like a failure
    // to later tests of the flag.
    storage.storageOk = true;
  }
  browse.at = 0;
  browse.shownNo = 0;
  std::memset(&browse.shown, 0, sizeof browse.shown);
  if (browse.order.empty()) return;
  if (keep == 0 || !ShowBrowseRecord(keep)) MoveBrowseTo(0);
}

int NextBrowseOrder(int field) {
  const MaskTable& mask = schema.currentMask;
  for (int n = field + 1; n <= mask.fieldCount; ++n)
    if (mask.fields[static_cast<std::size_t>(n)].keyLength > 0 && exchange::FieldIndexOpen(n)) return n;
  return 0;
}

void MoveBrowseTo(std::size_t position) {
  if (browse.order.empty()) return;
  browse.at = std::min(position, browse.order.size() - 1);
  ReadShown(browse.order[browse.at]);
}

void MoveBrowse(long steps) {
  if (browse.order.empty()) return;
  // Signed arithmetic lets a step back go below 0 before the clamp: from position 3, -10 gives 0;
  // from position 20 of 25 records, +10 gives 24.
  const long to = std::clamp(static_cast<long>(browse.at) + steps, 0L, static_cast<long>(browse.order.size()) - 1);
  MoveBrowseTo(static_cast<std::size_t>(to));
}

bool ShowBrowseRecord(int16_t recordNo) {
  auto it = std::find(browse.order.begin(), browse.order.end(), recordNo);
  if (it == browse.order.end()) return false;
  MoveBrowseTo(static_cast<std::size_t>(it - browse.order.begin()));
  return true;
}

bool FindInBrowse(int field, std::string_view key) {
  const MaskTable& mask = schema.currentMask;
  if (field < 1 || field > mask.fieldCount || browse.order.empty()) return false;
  const std::string folded = Folded(key);
  if (mask.fields[static_cast<std::size_t>(field)].keyLength > 0 && exchange::FieldIndexOpen(field)) {
    if (browse.orderField != field) BuildBrowseOrder(field);
    // The records without an entry stand first: the search starts behind them.
    int16_t recordNo = 0;
    RewindFieldIndex(field);
    SeekFieldKey(field, recordNo, folded);
    while (storage.storageOk) {
      // An entry whose record is not in the order is stepped over. The hit need not begin with the
      // key: among ADAMS and BAKER, AZ finds BAKER.
      auto it = std::find(browse.order.begin(), browse.order.end(), recordNo);
      if (it != browse.order.end()) {
        MoveBrowseTo(static_cast<std::size_t>(it - browse.order.begin()));
        return true;
      }
      NextFieldKey(field, recordNo);
    }
    storage.storageOk = true;
    return false;
  }
  DataRecord record{};
  for (std::size_t i = 0; i < browse.order.size(); ++i) {
    ReadRecord(storage.dataFile, browse.order[i], &record);
    std::string_view text = ExtractFieldKey(record.recordText, field);
    // An empty key matches nothing here. Both sides are folded, so mei finds Meier; the length
    // test keeps a shorter field from being compared.
    if (!folded.empty() && text.size() >= folded.size() && Folded(text.substr(0, folded.size())) == folded) {
      MoveBrowseTo(i);
      return true;
    }
  }
  return false;
}

}  // namespace kalvost
