// Round trips through the table import: a data set written out as CSV and
// as JSON Lines, by hand the way other programs write them and by the
// export, read back into a new data set of the same mask, gives every
// record in use its fields byte for byte (code page 437) and its text, in
// both text forms. The data set is generated: every code of the page but
// NUL in the fields (the separator, quotes, CR and LF among them), texts of
// up to ten lines, free records between the records; and the sample.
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

// The text of record n of a data set, as the data set keeps it: the lines
// of its ExtRecord up to the last that holds more than NULs, or its text
// file's lines.
std::vector<std::string> TextOf(const std::string& base, const std::string& data, int n, bool limited) {
  const std::string record = data.substr(static_cast<std::size_t>(n) * 256, 256);
  const int16_t link = test::ReadLe16(record, 254);
  std::vector<std::string> lines;
  if (link == 0) return lines;
  if (!limited) {
    const std::string file = test::ReadFile(base.substr(0, 3) + std::string(5 - std::to_string(link).size(), '0') +
                                            std::to_string(link) + ".TEX");
    for (std::size_t at = 0; at < file.size();) {
      std::size_t end = file.find("\r\n", at);
      lines.push_back(file.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  const std::string ext = test::ReadFile(base + ".EXT");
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
        ASSERT_EQ(TextOf("NEU", data, n, limited), o.lines) << "text of record " << n;
      }
    }
  }
}

test::ProcessResult Kalvost(const std::vector<std::string>& args) {
  return test::RunProcess(KALVOST_BINARY, args, "", fs::current_path().string(), false, {"KALVOST_EXIT_STATUS=1"});
}

// The records in use of a data file, by their numbers.
std::vector<int> InUse(const std::string& data) {
  std::vector<int> numbers;
  for (std::size_t n = 1; (n + 1) * 256 <= data.size(); ++n)
    if (test::ReadLe16(data, n * 256) == 0) numbers.push_back(static_cast<int>(n));
  return numbers;
}

// The values of the fields of a record (each up to its first NUL).
std::vector<std::string> FieldsOf(const std::string& data, int n, const std::vector<int>& lengths) {
  std::vector<std::string> values;
  std::size_t offset = static_cast<std::size_t>(n) * 256 + 2;
  for (int length : lengths) {
    values.push_back(FieldValue(data.substr(offset, static_cast<std::size_t>(length)), 0, length));
    offset += static_cast<std::size_t>(length);
  }
  return values;
}

// EXPORT in `format` with the record numbers and texts, MAKENEWDATAFILE
// from the same mask (or a data file alone, for the texts in text files),
// IMPORT: the new data set has the records in use of the old one in their
// order, each with its fields and its text.
void ExpectRoundTrip(const std::string& base, const std::vector<int>& lengths, bool limited) {
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(std::string(format) + " of " + base);
    const std::string out = std::string("OUT.") + format;
    fs::remove(out);
    std::vector<std::string> exportArgs = {"EXPORT", base + ".DTA", "--format", format, "--with-texts", "--out", out};
    if (std::string(format) == "csv") exportArgs.emplace_back("--with-number");
    test::ProcessResult r = Kalvost(exportArgs);
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string().starts_with("KOP")) fs::remove(entry.path());
    if (limited) {
      r = Kalvost({"MAKENEWDATAFILE", "KOPIE.MSK", "--from", base + ".MSK"});
      ASSERT_EQ(r.exitStatus, 0) << r.errors;
    } else {
      fs::copy_file(base + ".MSK", "KOPIE.MSK");
      test::WriteFile("KOPIE.DTA", test::DataFileImage({}));
    }
    r = Kalvost({"IMPORT", "KOPIE.DTA", "--format", format, "--in", out});
    ASSERT_EQ(r.exitStatus, 0) << r.errors;
    const std::string from = test::ReadFile(base + ".DTA");
    const std::string to = test::ReadFile("KOPIE.DTA");
    const std::vector<int> records = InUse(from);
    ASSERT_EQ(InUse(to).size(), records.size());
    int withText = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const int n = static_cast<int>(i + 1);
      ASSERT_EQ(FieldsOf(to, n, lengths), FieldsOf(from, records[i], lengths)) << "record " << records[i];
      const std::vector<std::string> text = TextOf(base, from, records[i], limited);
      ASSERT_EQ(TextOf("KOPIE", to, n, limited), text) << "text of " << records[i];
      withText += text.empty() ? 0 : 1;
    }
    EXPECT_GT(withText, 10) << "the texts were compared";
    test::ExpectSoundDataSet(fs::current_path().string(), "KOPIE.DTA");
  }
}

TEST(ExportImportRoundTrip, TheSampleComesBackRecordForRecordWithItsTexts) {
  test::TempDir dir;
  for (const auto& entry : fs::directory_iterator(std::string(KALVOST_SOURCE_DIR) + "/examples"))
    fs::copy_file(entry.path(), entry.path().filename());
  ASSERT_TRUE(test::FileExists("ADRESSEN.EXT"));
  ExpectRoundTrip("ADRESSEN", {30, 25, 30, 5, 25, 18, 10, 50, 6}, true);
  // The same with its texts in a file per record.
  ASSERT_EQ(Kalvost({"LIMITEDTOUNLIMITEDFILES", "ADRESSEN.DTA"}).exitStatus, 0);
  ExpectRoundTrip("ADRESSEN", {30, 25, 30, 5, 25, 18, 10, 50, 6}, false);
}

TEST(ExportImportRoundTrip, AGeneratedDataSetComesBackInBothTextForms) {
  const std::vector<Original> records = Generate(200);
  std::vector<int> lengths;
  for (const test::FieldDef& f : kFields) lengths.push_back(f.length);
  for (bool limited : {true, false}) {
    SCOPED_TRACE(limited ? "extension file" : "text files");
    test::TempDir dir;
    test::WriteFile("ORG.MSK", test::MaskText(kFields));
    // Every fifth place a free record, chained in order.
    std::vector<std::string> images;
    std::vector<std::string> texts;
    std::vector<int> freeSlots;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (images.size() % 5 == 4) {
        freeSlots.push_back(static_cast<int>(images.size() + 1));
        images.emplace_back();
      }
      const Original& o = records[i];
      const int n = static_cast<int>(images.size() + 1);
      int16_t link = 0;
      if (!o.lines.empty() && limited) {
        texts.push_back(test::ExtRecordImage(0, test::PaddedLines({o.lines.begin(), o.lines.end()})));
        link = static_cast<int16_t>(texts.size());
      } else if (!o.lines.empty()) {
        test::WriteFile("ORG" + std::string(5 - std::to_string(n).size(), '0') + std::to_string(n) + ".TEX",
                        test::CrLfLines(o.lines));
        link = static_cast<int16_t>(n);
      }
      images.push_back(test::RecordImage(0, o.text, link));
    }
    for (std::size_t k = 0; k < freeSlots.size(); ++k)
      images[static_cast<std::size_t>(freeSlots[k] - 1)] =
          test::RecordImage(static_cast<int16_t>(k + 1 < freeSlots.size() ? freeSlots[k + 1] : -1), "");
    test::WriteFile("ORG.DTA", test::DataFileImage(images, static_cast<int16_t>(freeSlots.front()),
                                                   static_cast<int16_t>(freeSlots.size())));
    if (limited) test::WriteFile("ORG.EXT", test::ExtFileImage(texts));
    ASSERT_EQ(Kalvost({"RESTOREINDEX", "ORG.DTA"}).exitStatus, 0);
    ExpectRoundTrip("ORG", lengths, limited);
  }
}

}  // namespace
}  // namespace kalvost
