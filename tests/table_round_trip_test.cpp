// Round trips through the table import: a data set written out as CSV and
// as JSON Lines the way other programs (and the export) write them, read
// back into a new data set of the same mask, gives every record in use its
// fields byte for byte (code page 437) and its text, in both text forms.
// The data set is generated: every code of the page but NUL in the fields
// (the separator, quotes, CR and LF among them), texts of up to ten lines.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "platform/cp437.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

const std::vector<test::FieldDef> kFields = {{"Name", 3, 2, 15, 30, 0, 10},
                                             {"Stra\xE1" "e", 4, 2, 15, 40, 0, 0},
                                             {"Notiz", 5, 2, 15, 80, 0, 0},
                                             {"PLZ", 6, 2, 15, 5, 2, 5}};

struct Original {
  std::string text;                // the 252 characters of the record
  std::vector<std::string> lines;  // its text (none: no text)
};

// A small generator of its own, so that every run makes the same data.
struct Random {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

std::string Value(Random& r, int length, int low) {
  std::string v(static_cast<std::size_t>(r.Below(length + 1)), ' ');
  for (char& c : v) c = static_cast<char>(low + r.Below(256 - low));
  return v;
}

std::vector<Original> Generate(int count) {
  Random r;
  std::vector<Original> records;
  for (int i = 0; i < count; ++i) {
    Original o;
    std::vector<std::string> values;
    for (const test::FieldDef& f : kFields) values.push_back(Value(r, f.length, 1));
    if (i % 5 == 0) values[1] = "M\x81ller, S\x94hne \"und\" Co\r\nTeil 2";
    o.text = test::RecordText(kFields, values);
    if (i % 3 != 0) {
      const int n = 1 + r.Below(10);
      for (int j = 0; j < n; ++j) o.lines.push_back(Value(r, 80, 32));
      // The last line holds something: padding at a text's end is no line.
      if (o.lines.back().empty()) o.lines.back() = "x";
    }
    records.push_back(o);
  }
  return records;
}

std::string Utf8(std::string_view cp437) { return host::Cp437TextToUtf8(cp437); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t j = 0; j < lines.size(); ++j) text += (j == 0 ? "" : "\n") + lines[j];
  return text;
}

// A field's value as written out: up to its first NUL.
std::string FieldValue(const std::string& text, std::size_t offset, int length) {
  std::string v = text.substr(offset, static_cast<std::size_t>(length));
  return v.substr(0, v.find('\0'));
}

std::string Quoted(const std::string& utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) return utf8;
  std::string q = "\"";
  for (char c : utf8) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

std::string AsCsv(const std::vector<Original>& records) {
  std::string out = "record";
  for (const test::FieldDef& f : kFields) out += "," + Quoted(Utf8(f.label));
  out += ",text\r\n";
  for (std::size_t i = 0; i < records.size(); ++i) {
    out += std::to_string(2 * i + 1);
    std::size_t offset = 0;
    for (const test::FieldDef& f : kFields) {
      out += "," + Quoted(Utf8(FieldValue(records[i].text, offset, f.length)));
      offset += static_cast<std::size_t>(f.length);
    }
    out += "," + Quoted(Utf8(Joined(records[i].lines))) + "\r\n";
  }
  return out;
}

std::string AsJsonLines(const std::vector<Original>& records) {
  std::string out;
  for (std::size_t i = 0; i < records.size(); ++i) {
    nlohmann::ordered_json line;
    line["record"] = 2 * i + 1;
    std::size_t offset = 0;
    for (const test::FieldDef& f : kFields) {
      line[Utf8(f.label)] = Utf8(FieldValue(records[i].text, offset, f.length));
      offset += static_cast<std::size_t>(f.length);
    }
    line["text"] = records[i].lines.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(Utf8(Joined(records[i].lines)));
    out += line.dump() + "\n";
  }
  return out;
}

// The text of record n of the imported data set, as the data set keeps it.
std::vector<std::string> TextOf(const std::string& data, int n, bool limited) {
  const std::string record = data.substr(static_cast<std::size_t>(n) * 256, 256);
  const int16_t link = test::ReadLe16(record, 254);
  std::vector<std::string> lines;
  if (link == 0) return lines;
  if (!limited) {
    const std::string file = test::ReadFile("NEU" + std::string(5 - std::to_string(link).size(), '0') +
                                            std::to_string(link) + ".TEX");
    for (std::size_t at = 0; at < file.size();) {
      std::size_t end = file.find("\r\n", at);
      lines.push_back(file.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  const std::string ext = test::ReadFile("NEU.EXT");
  const std::string text = ext.substr(static_cast<std::size_t>(link) * 812, 812);
  for (int j = 0; j < 10; ++j) {
    const auto length = static_cast<uint8_t>(text[2 + 81 * j]);
    lines.push_back(text.substr(static_cast<std::size_t>(3 + 81 * j), length));
  }
  while (!lines.empty() && lines.back().find_first_not_of('\0') == std::string::npos) lines.pop_back();
  return lines;
}

TEST(TableRoundTrip, EveryRecordsFieldsAndTextComeBackInBothFormatsAndForms) {
  const std::vector<Original> records = Generate(300);
  for (const char* format : {"csv", "jsonl"}) {
    for (bool limited : {true, false}) {
      SCOPED_TRACE(std::string(format) + (limited ? " into the extension file" : " into text files"));
      test::TempDir dir;
      test::WriteFile("NEU.MSK", test::MaskText(kFields));
      test::WriteFile("NEU.DTA", test::DataFileImage({}));
      if (limited) test::WriteFile("NEU.EXT", test::ExtFileImage({}));
      test::WriteFile("IN", std::string(format) == "csv" ? AsCsv(records) : AsJsonLines(records));
      test::ProcessResult r = test::RunProcess(KALVOST_BINARY, {"IMPORT", "NEU", "--format", format, "--in", "IN"}, "",
                                               dir.path(), false, {"KALVOST_EXIT_STATUS=1"});
      ASSERT_EQ(r.exitStatus, 0) << r.errors;
      EXPECT_NE(r.errors.find("300"), std::string::npos) << r.errors;
      const std::string data = test::ReadFile("NEU.DTA");
      ASSERT_EQ(data.size(), 301u * 256);
      for (int n = 1; n <= 300; ++n) {
        const Original& o = records[static_cast<std::size_t>(n - 1)];
        ASSERT_EQ(data.substr(static_cast<std::size_t>(n) * 256 + 2, 252), o.text) << "record " << n;
        ASSERT_EQ(TextOf(data, n, limited), o.lines) << "text of record " << n;
      }
    }
  }
}

}  // namespace
}  // namespace kalvost
