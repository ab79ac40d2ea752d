// Small data sets for the export and import tests and benchmarks, built
// byte by byte from the file formats (mask text, data file, index file),
// independent of the storage engine that reads them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "schema/mask.h"
#include "test_support.h"

namespace kalvost::test {

struct FieldDef {
  std::string label;
  int row, labelColumn, dataColumn, length, type, keyLength;
};

// The mask text: four header lines, one line per field, CR LF.
inline std::string MaskText(const std::vector<FieldDef>& fields) {
  std::string text = "Test@@@@@@@\r\n@@@@@@@\r\n@@@@@@\r\n@@@@@@\r\n";
  for (const FieldDef& f : fields)
    text += f.label + "@" + std::to_string(f.row) + "@" + std::to_string(f.labelColumn) + "@" +
            std::to_string(f.dataColumn) + "@" + std::to_string(f.length) + "@" + std::to_string(f.type) + "@" +
            std::to_string(f.keyLength) + "@@\r\n";
  return text;
}

// A record text of 252 characters: the values at the fields' places, each
// cut to its field and followed by NULs.
inline std::string RecordText(const std::vector<FieldDef>& fields, const std::vector<std::string>& values) {
  std::string text(kRecordTextLength, '\0');
  std::size_t offset = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    auto length = static_cast<std::size_t>(fields[i].length);
    if (i < values.size()) text.replace(offset, std::min(length, values[i].size()), values[i].substr(0, length));
    offset += length;
  }
  return text;
}

// One 256-byte record: status, text, textLink.
inline std::string RecordImage(int16_t status, const std::string& text, int16_t textLink = 0) {
  std::string text252 = text;
  text252.resize(kRecordTextLength, '\0');
  return Le16(status) + text252 + Le16(textLink);
}

// A data file: the header (record 0) and the records as given.
inline std::string DataFileImage(const std::vector<std::string>& records, int16_t firstFree = -1,
                                 int16_t freeCount = 0) {
  std::string header = Le16(firstFree) + Le16(freeCount) + Le16(0) + Le16(static_cast<int16_t>(records.size() + 1));
  header.resize(256, '\0');
  std::string image = header;
  for (const std::string& r : records) image += r;
  return image;
}

// One 812-byte ExtRecord: the status word, then ten String[80] lines, each
// a length byte and 80 character positions, zero after the text. A line is
// given as its text (its length byte is its size, at most 80) or, for a
// damaged record, with the length byte in front: {length, text}. Lines not
// given have length 0.
struct ExtLineDef {
  std::string text;
  int length = -1;  // -1: the text's size
  ExtLineDef(const char* t) : text(t) {}         // NOLINT: lines are written as texts
  ExtLineDef(std::string t) : text(std::move(t)) {}  // NOLINT
  ExtLineDef(int n, std::string t) : text(std::move(t)), length(n) {}
};
inline std::string ExtRecordImage(int16_t status, const std::vector<ExtLineDef>& lines) {
  std::string image = Le16(status);
  for (std::size_t j = 0; j < 10; ++j) {
    std::string line(81, '\0');
    if (j < lines.size()) {
      const ExtLineDef& l = lines[j];
      line[0] = static_cast<char>(l.length < 0 ? std::min<std::size_t>(l.text.size(), 80) : l.length);
      line.replace(1, std::min<std::size_t>(l.text.size(), 80), l.text.substr(0, 80));
    }
    image += line;
  }
  return image;
}

// The lines of a text of fewer than ten lines as the conversion stores
// them: every missing line holds one NUL.
inline std::vector<ExtLineDef> PaddedLines(std::vector<ExtLineDef> lines) {
  while (lines.size() < 10) lines.emplace_back(std::string(1, '\0'));
  return lines;
}

// An extension file: the 812-byte header (record 0) and the records.
inline std::string ExtFileImage(const std::vector<std::string>& records, int16_t firstFree = -1,
                                int16_t freeCount = 0) {
  std::string header = Le16(firstFree) + Le16(freeCount) + Le16(0) + Le16(static_cast<int16_t>(records.size() + 1));
  header.resize(812, '\0');
  for (const std::string& r : records) header += r;
  return header;
}

inline int IndexRecordBytes(int keyLength) { return 16 * (keyLength + 5) + 3; }

// An index file of one leaf page (at most 16 entries, given in key order),
// or of the header alone when there are none.
inline std::string IndexFileImage(int keyLength, const std::vector<std::pair<std::string, int16_t>>& entries) {
  auto size = static_cast<std::size_t>(IndexRecordBytes(keyLength));
  int16_t root = entries.empty() ? 0 : 1;
  std::string header = Le16(-1) + Le16(0) + Le16(root) + Le16(static_cast<int16_t>(entries.empty() ? 1 : 2));
  header.resize(size, '\0');
  if (entries.empty()) return header;
  std::string page(1, static_cast<char>(entries.size()));
  page += Le16(0);
  for (const auto& [key, recNo] : entries) {
    std::string k = key.substr(0, static_cast<std::size_t>(keyLength));
    page += Le16(recNo) + Le16(0) + std::string(1, static_cast<char>(k.size())) + k;
    page.resize(page.size() + static_cast<std::size_t>(keyLength) - k.size(), '\0');
  }
  page.resize(size, '\0');
  return header + page;
}

// The 252-character texts of the records in use of a data file image, in
// record order, with their record numbers.
inline std::vector<std::pair<int, std::string>> LiveRecords(const std::string& image) {
  std::vector<std::pair<int, std::string>> out;
  for (std::size_t at = 256, r = 1; at + 256 <= image.size(); at += 256, ++r)
    if (ReadLe16(image, at) == 0) out.emplace_back(static_cast<int>(r), image.substr(at + 2, kRecordTextLength));
  return out;
}

// The (key, record number) entries of the root page of an index file: all
// of them when the tree is one leaf.
inline std::vector<std::pair<std::string, int>> LeafIndexEntries(const std::string& image, int keyLength) {
  auto size = static_cast<std::size_t>(IndexRecordBytes(keyLength));
  std::vector<std::pair<std::string, int>> out;
  int root = ReadLe16(image, 4);
  if (root == 0) return out;
  std::size_t page = static_cast<std::size_t>(root) * size;
  int count = static_cast<uint8_t>(image.at(page));
  for (int i = 0; i < count; ++i) {
    std::size_t item = page + 3 + static_cast<std::size_t>(i) * static_cast<std::size_t>(keyLength + 5);
    out.emplace_back(image.substr(item + 5, static_cast<uint8_t>(image.at(item + 4))), ReadLe16(image, item));
  }
  return out;
}

}  // namespace kalvost::test
