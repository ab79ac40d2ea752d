// The commands that write files, each with a small data set and the keys
// of a whole run: the fault loop makes every file operation of each fail,
// and the real-fault tests run them on full and read-only disks. Every
// command of the command table that writes files has its case here
// (command_table_test.cpp checks it).
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "exchange_fixtures.h"
#include "test_support.h"

namespace kalvost::test {

// The files of a directory by name (hidden ones too), with their bytes.
using Files = std::map<std::string, std::string>;

// The names whose contents differ (or that only one side has).
inline std::string Differences(const Files& a, const Files& b) {
  std::string out;
  for (const auto& [name, bytes] : a) {
    auto other = b.find(name);
    if (other == b.end()) out += " -" + name;
    else if (other->second != bytes) out += " ~" + name;
  }
  for (const auto& [name, bytes] : b)
    if (!a.count(name)) out += " +" + name;
  return out;
}

inline Files Snapshot(const std::string& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    files[e.path().filename().string()] = e.is_regular_file() ? ReadFile(e.path().string()) : "<not a file>";
  return files;
}

inline const std::vector<FieldDef> kCaseFields = {
    {"Name", 3, 2, 15, 10, 0, 6}, {"Ort", 4, 2, 15, 8, 0, 0}, {"PLZ", 5, 2, 15, 5, 2, 5}};

inline std::string CaseRecord(const std::vector<std::string>& values, int16_t textLink = 0) {
  return RecordImage(0, RecordText(kCaseFields, values), textLink);
}

// ADR: four records in use and a free one, both indexes, texts of records 1
// and 3 in the extension file.
inline void WriteDataSet() {
  WriteFile("ADR.MSK", MaskText(kCaseFields));
  WriteFile("ADR.DTA", DataFileImage({CaseRecord({"Meyer", "Bonn", "53111"}, 1), CaseRecord({"Abel", "Ulm", "89073"}),
                                      RecordImage(-1, ""), CaseRecord({"Zorn", "Kiel", "24103"}, 2),
                                      CaseRecord({"Berg", "Jena", "07743"})},
                                     3, 1));
  WriteFile("ADR.1ID", IndexFileImage(6, {{"ABEL", 2}, {"BERG", 5}, {"MEYER", 1}, {"ZORN", 4}}));
  WriteFile("ADR.3ID", IndexFileImage(5, {{"07743", 5}, {"24103", 4}, {"53111", 1}, {"89073", 2}}));
  WriteFile("ADR.EXT",
            ExtFileImage({ExtRecordImage(0, {"Erster Text", "zweite Zeile"}), ExtRecordImage(0, {"Noch ein Text"})}, -1, 0));
}

// The same records with their texts in text files instead.
inline void WriteUnlimitedDataSet() {
  WriteDataSet();
  std::filesystem::remove("ADR.EXT");
  WriteFile("ADR00001.TEX", "Erster Text\r\nzweite Zeile\r\n");
  WriteFile("ADR00004.TEX", "Noch ein Text\r\n");
}

struct CommandCase {
  std::string name;
  std::vector<std::string> args;
  std::string keys;
  void (*setUp)();
};

inline void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

inline const std::vector<CommandCase>& Commands() {
  using namespace keys;
  static const std::vector<CommandCase> cases = {
      {"Export", {"EXPORT"}, Type("ADR.DTA") + Type("OUT") + Type("1/2/3/") + Keep() + Keep() + Keep() + Keep(),
       WriteDataSet},
      {"Import", {"IMPORT"}, Type("NEU.TXT") + Type("ADR.MSK") + Keep() + kEsc + "j",
       [] {
         WriteDataSet();
         WriteFile("NEU.TXT", "Neu;Hof;95028;\r\nAlt;Rom;00100;\r\n");
       }},
      {"RestoreIndex", {"RESTOREINDEX"}, Type("ADR.DTA"),
       [] {
         WriteDataSet();
         WriteFile("ADR.1ID", IndexFileImage(6, {}));  // out of date
       }},
      {"LimitedToUnlimited", {"LIMITEDTOUNLIMITEDFILES"}, Type("ADR.DTA"), WriteDataSet},
      {"UnlimitedToLimited", {"UNLIMITEDTOLIMITEDFILES"}, Type("ADR.DTA"), WriteUnlimitedDataSet},
      {"NewDataFile", {"MAKENEWDATAFILE"}, Type("ADR.MSK") + "KUNDEN" + kEnter + kEsc + "b", WriteDataSet},
      {"ModifyMask", {"MASKEMODIFIZIEREN"}, Type("ADR.MSK") + kCtrlF3 + "Nachname" + kEsc + "b", WriteDataSet},
      {"CopyMask", {"MASKEKOPIEREN"}, Type("ADR.MSK") + "KOPIE" + kEnter, WriteDataSet},
      {"EditMask", {"EDITMASK"}, Type("ADR.MSK") + "1" + kCtrlF3 + "kopf" + kEsc + "b", WriteDataSet},
      {"TransferFile", {"TRANSFERFILEERSTELLEN"}, Type("ADR.MSK") + Type("ZIEL.MSK") + kEnter + "3" + kEsc + "j",
       [] {
         WriteDataSet();
         WriteFile("ZIEL.MSK", MaskText(kCaseFields));
         WriteFile("ZIEL.TRF", "1:1\r\n2:2\r\n");
       }},
      {"SortInPlace", {"DATEISORTIEREN"}, Type("ADR.DTA") + Type("1"), WriteDataSet},
      {"SortInto", {"INNEUEDATEISORTIEREN"}, Type("ADR.DTA") + Type("ZIEL.MSK") + Type("1") + Keep() + Keep(),
       [] {
         WriteDataSet();
         WriteFile("ZIEL.MSK", MaskText({{"Kurz", 3, 2, 15, 4, 0, 4}, {"Ort", 4, 2, 15, 8, 0, 0}}));
         WriteFile("ZIEL.TRF", "1:1\r\n2:2\r\n");
       }},
      {"MakeCharSet", {"MAKECHARSET"}, Type("CODES") + Type("65:ae") + kEsc + "j", [] {}},
      {"ModifyCharSet", {"MODIFYCHARSET"}, Type("CODES.SET") + Type("66:b") + kEsc + "j",
       [] { WriteFile("CODES.SET", "65:ae\r\n132:\r\n"); }},
      {"MakeEnvelope", {"MAKEENVELOPE"}, Type("BRIEF") + "2" + kEnter + kEsc + "j", [] {}},
      {"ModifyEnvelope", {"MODIFYENVELOPE"}, Type("ALT.ENV") + kCtrlF3 + "3" + kEnter + kEsc + "j",
       [] { WriteFile("ALT.ENV", CrLfLines({"1@N@22@0D0A@Anna@six@seven@", "5@Y@99@41@Bert@x6@x7@"})); }},
      {"Browse", {"BROWSE"}, Type("ADR.DTA") + "\x1bOS" + Type("Adam") + "\x1bOS", WriteDataSet},
  };
  return cases;
}

}  // namespace kalvost::test
