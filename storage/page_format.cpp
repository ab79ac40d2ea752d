/*
 * Converts a tree page between its packed file form and IndexPage. Both directions step through
 * the same layout, k + 5 bytes an item, and unpacking also checks what it reads and rebuilds the
 * key heads.
 */
#include "storage/page_format.h"

#include <algorithm>
#include <cstring>

#include "storage/byte_order.h"

namespace kalvost {

void PackPage(const IndexPage& page, int keyLength, uint8_t* out) {
  const auto k = static_cast<std::size_t>(keyLength);
  out[0] = page.count;
  PutLe16(out + 1, page.leftChild);
  uint8_t* at = out + 3;
  // Unused items are packed as well, so the output is always 3 + 16(k + 5) bytes; with k = 10,
  // item 2 starts at byte 18.
  for (int i = 1; i <= kPageItems; ++i) {
    const IndexItem& item = page.items[static_cast<std::size_t>(i)];
    PutLe16(at, item.recNo);
    PutLe16(at + 2, item.child);
    at[4] = item.keyLength;
    std::memcpy(at + 5, item.key, k);
    at += k + 5;
  }
}

// On false the page is left partly filled and must not be used.
bool UnpackPage(const uint8_t* in, int keyLength, int16_t fileLength, IndexPage& page) {
  const auto k = static_cast<std::size_t>(keyLength);
  page.origin.fill(0);  // every item as its file holds it
  page.count = in[0];
  page.leftChild = GetLe16(in + 1);
  if (page.count < 1 || page.count > kPageItems) return false;
  auto isPage = [fileLength](int16_t p) { return p >= 1 && p < fileLength; };
  const bool leaf = page.leftChild == 0;
  if (!leaf && !isPage(page.leftChild)) return false;
  const uint8_t* at = in + 3;
  for (int i = 1; i <= kPageItems; ++i) {
    IndexItem& item = page.items[static_cast<std::size_t>(i)];
    item.recNo = GetLe16(at);
    item.child = GetLe16(at + 2);
    item.keyLength = at[4];
    std::memcpy(item.key, at + 5, k);
    std::memset(item.key + k, 0, sizeof item.key - k);
    // The length byte is not checked yet and may be as high as 255, hence the bound.
    page.heads[static_cast<std::size_t>(i)] = KeyHead(item.key, std::min<std::size_t>(item.keyLength, kMaxKeyLength));
    if (i <= page.count) {
      if (item.keyLength > keyLength || item.recNo < 1) return false;
      // A leaf has no children at all, while an inner page needs a valid one for every used item.
      if (leaf ? item.child != 0 : !isPage(item.child)) return false;
    } else if (item.keyLength > kMaxKeyLength) {
      // An unused slot holds whatever its page's memory held; only its
      // length is bounded so that the item can never reach past its key.
      item.keyLength = kMaxKeyLength;
    }
    at += k + 5;
  }
  return true;
}

}  // namespace kalvost
