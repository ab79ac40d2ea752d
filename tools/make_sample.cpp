// Writes the sample database ADRESSEN (mask, data file, extension file and
// index files) into a directory, through the storage engine, so that the
// shipped sample can be made again byte for byte:
//     build/kalvost_sample examples
// The records come from a fixed pseudo-random sequence: the same program
// always writes the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/index_rebuild.h"
#include "platform/console_host.h"
#include "platform/file_ops.h"
#include "platform/program_end.h"
#include "platform/text_files.h"
#include "schema/mask.h"
#include "shell/startup.h"
#include "storage/record_file.h"
#include "storage/storage_state.h"

using namespace kalvost;

namespace {

// CP437: ä 84, ö 94, ü 81, Ä 8E, Ö 99, Ü 9A, ß E1.
const char* const kSurnames[] = {
    "M\x81ller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz",
    "Hoffmann", "Sch\x84" "fer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schr\x94" "der", "Neumann",
    "Schwarz", "Zimmermann", "Braun", "Kr\x81ger", "Hartmann", "Lange", "Werner", "Krause", "Lehmann",
    "K\x94hler", "Herrmann", "K\x94nig", "Walter", "Huber", "Kaiser", "Fuchs", "Peters", "Scholz",
    "M\x94ller", "Wei\xE1", "Jung", "Hahn", "Vogel", "Friedrich", "Keller", "G\x81nther", "Berger",
    "Winkler", "Roth", "Beck", "Lorenz", "Baumann", "Albrecht", "Schuster", "Ludwig", "B\x94hm",
    "Winter", "Kr\x84mer", "Vogt", "J\x84ger", "Otto", "Sommer", "Gro\xE1", "Seidel", "Brandt",
    "Haas", "Graf", "Dietrich", "Ziegler", "K\x81hn", "Engel", "Horn", "Busch", "Voigt", "Sauer",
    "Arnold", "Pfeiffer", "\x99zdemir", "\x8E" "rzte-Haus", "von B\x81low", "de Vries", "Nadler", "Mueller"};

// Each Pick from this list takes one number from the sequence whatever the list's length, so
// adding a name changes which first names come out but leaves the picks from the other tables as
// they were.
const char* const kFirstNames[] = {
    "Anna", "Jonas", "Lena", "Lukas", "Marie", "Paul", "Sophie", "Felix", "Emma", "Leon",
    "Hannah", "Maximilian", "Mia", "Elias", "Lea", "Noah", "J\x81rgen", "Gisela", "Horst", "Ursula",
    "Klaus", "Helga", "Dieter", "Monika", "Wolfgang", "Brigitte", "G\x81nter", "Renate", "Bj\x94rn",
    "J\x94rg", "S\x94ren", "K\x84the", "Uwe", "Sabine", "Stefan", "Petra", "Thomas", "Andrea"};

// Some literals are split after the escape because a hex escape takes in every hex digit that
// follows: without the break, the "e" after \xE1 would become part of the escape. "M\x81hlenweg"
// needs no break, since "h" is not a hex digit.
const char* const kStreets[] = {
    "Hauptstra\xE1" "e", "Bahnhofstra\xE1" "e", "Gartenstra\xE1" "e", "Schulstra\xE1" "e", "Dorfstra\xE1" "e",
    "Bergstra\xE1" "e", "Lindenstra\xE1" "e", "Kirchstra\xE1" "e", "Waldstra\xE1" "e", "Ringstra\xE1" "e",
    "M\x81hlenweg", "Am Anger", "Goethestra\xE1" "e", "Schillerstra\xE1" "e", "Birkenallee",
    "Am Markt", "Rosenweg", "Friedhofsweg", "Uferstra\xE1" "e", "Br\x81" "ckenstra\xE1" "e"};

// One pick supplies all three values, so postcode, town and telephone prefix of a record belong
// together. They are strings because leading zeros count, as in 04109 or 030.
struct City {
  const char* postcode;
  const char* name;
  const char* area;
};

const City kCities[] = {
    {"10115", "Berlin", "030"},     {"20095", "Hamburg", "040"},     {"80331", "M\x81nchen", "089"},
    {"50667", "K\x94ln", "0221"},   {"60311", "Frankfurt", "069"},   {"70173", "Stuttgart", "0711"},
    {"40213", "D\x81sseldorf", "0211"}, {"44135", "Dortmund", "0231"}, {"04109", "Leipzig", "0341"},
    {"28195", "Bremen", "0421"},    {"01067", "Dresden", "0351"},    {"30159", "Hannover", "0511"},
    {"90402", "N\x81rnberg", "0911"}, {"53111", "Bonn", "0228"},     {"48143", "M\x81nster", "0251"},
    {"76133", "Karlsruhe", "0721"}, {"86150", "Augsburg", "0821"},   {"52062", "Aachen", "0241"},
    {"24103", "Kiel", "0431"},      {"79098", "Freiburg", "0761"},   {"23552", "L\x81" "beck", "0451"},
    {"99084", "Erfurt", "0361"},    {"93047", "Regensburg", "0941"}, {"37073", "G\x94ttingen", "0551"},
    {"97070", "W\x81rzburg", "0931"}, {"18055", "Rostock", "0381"}};

// The blank entries are deliberate weight: four of twelve picks leave the remark field empty.
const char* const kNotes[] = {
    "", "", "", "", "Stammkunde", "zahlt per Lastschrift", "nur vormittags erreichbar",
    "Weihnachtskarte schicken", "Rechnung an Firma", "neue Adresse seit M\x84rz",
    "Katalog gew\x81nscht", "bitte nicht anrufen"};

const char* const kTexts[][3] = {
    {"Hat im Fr\x81hjahr umgebaut.", "Lieferung bitte an den Hintereingang.", ""},
    {"Kunde seit 1987.", "Bevorzugt Bestellungen per Fax.", "Ansprechpartnerin: Frau Krause"},
    {"R\x81" "ckruf erbeten wegen Angebot 93/117.", "", ""},
    {"Schl\x81ssel beim Nachbarn (Nr. 12).", "Hund im Garten!", ""},
    {"\x8E" "nderung der Bankverbindung folgt.", "", ""}};

// Fields of the mask: label, row, label column, data column, length, type, key length.
struct FieldDef {
  // The order of the entries is the record layout. Put adds up the lengths of the preceding
  // entries to find a field, and WriteMask writes the same table to the mask, so a change here
  // moves data and mask together. The field numbers passed to Put in WriteRecords must then be
  // adapted by hand.
  const char* label;
  int row, labelColumn, dataColumn, length, type, keyLength;
};

const FieldDef kFields[] = {
    {"Name", 4, 3, 18, 30, 0, 10},       {"Vorname", 5, 3, 18, 25, 0, 0},
    {"Stra\xE1" "e", 6, 3, 18, 30, 0, 0}, {"PLZ", 7, 3, 18, 5, 2, 5},
    {"Ort", 7, 25, 30, 25, 0, 12},       {"Telefon", 8, 3, 18, 18, 0, 0},
    {"Geburtstag", 9, 3, 18, 10, 0, 0},  {"Bemerkung", 10, 3, 18, 50, 0, 0},
    {"Kundennummer", 11, 3, 18, 6, 2, 6}};

constexpr int kRecords = 320;
// Records taken back out, freed last to first so the free list starts at
// the last one; and one record in use that holds nothing at all.
const int kFreed[] = {7, 33, 58, 101, 144, 190, 233, 277, 301, 319};
// Must not appear in kFreed, or the record would end up on the free list instead of staying in
// use.
constexpr int kEmptyRecord = 250;

// Shared by every random choice below. One call to Next more or fewer shifts all later values, and
// with them the rest of the data file.
uint32_t seed = 19931105;

// Returns 0 to n - 1; n must not be 0. The multiplication wraps at 32 bits, which is well defined
// for unsigned values. The lowest eight bits are dropped because in a generator of this kind they
// repeat after short periods.
uint32_t Next(uint32_t n) {
  seed = seed * 1103515245u + 12345u;
  return (seed >> 8) % n;
}

// N is deduced from the array, so the range follows the table's size. For kTexts, T is itself an
// array of three strings, and the reference returned is to a whole row.
template <typename T, std::size_t N>
const T& Pick(const T (&list)[N]) {
  return list[Next(static_cast<uint32_t>(N))];
}

// Fields count from 1 and lie end to end without separators. Field 4 starts at 30 + 25 + 30 = 85.
// No terminator is written and the remainder is not cleared, so the record must be zeroed
// beforehand.
void Put(DataRecord& rec, int field, const std::string& text) {
  int offset = 0;
  for (int i = 0; i < field - 1; ++i) offset += kFields[i].length;
  // Cuts text that is too long, which would otherwise run into the next field.
  std::size_t n = std::min(text.size(), static_cast<std::size_t>(kFields[field - 1].length));
  std::memcpy(rec.recordText + offset, text.data(), n);
}

std::string Digits(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + Next(10));
  return s;
}

void WriteMask(const std::string& name) {
  host::TextFile mask;
  if (host::CreateTextFile(mask, name) != 0) host::ThrowRunError(101, name);
  host::WriteTextLine(mask, "Adressen@Kundenkartei@1@0@@@@");
  host::WriteTextLine(mask, "@@@@@@@");
  host::WriteTextLine(mask, "@@@@@@");
  host::WriteTextLine(mask, "@@@@@@");
  // The first entry gives the line "Name@4@3@18@30@0@10@@".
  for (const FieldDef& f : kFields) {
    host::WriteTextLine(mask, std::string(f.label) + "@" + std::to_string(f.row) + "@" +
                                  std::to_string(f.labelColumn) + "@" + std::to_string(f.dataColumn) + "@" +
                                  std::to_string(f.length) + "@" + std::to_string(f.type) + "@" +
                                  std::to_string(f.keyLength) + "@@");
  }
  host::CloseTextFile(mask);
}

void WriteRecords(const std::string& dataName, const std::string& extName) {
  RecordFile ext;
  CreateRecordFile(ext, extName, 812);
  RecordFile data;
  CreateRecordFile(data, dataName, 256);
  int16_t extCount = 0;
  for (int r = 1; r <= kRecords; ++r) {
    DataRecord rec{};
    // The empty record skips the filling but is still appended below, so the records after it keep
    // their places. It takes no numbers from the sequence.
    if (r != kEmptyRecord) {
      const City& city = Pick(kCities);
      Put(rec, 1, Pick(kSurnames));
      Put(rec, 2, Pick(kFirstNames));
      Put(rec, 3, std::string(Pick(kStreets)) + " " + std::to_string(1 + Next(120)));
      Put(rec, 4, city.postcode);
      Put(rec, 5, city.name);
      // About one record in five has no telephone number. The others get five to seven digits
      // after the prefix, at most 12 characters for a field of 18.
      if (Next(5) != 0) Put(rec, 6, std::string(city.area) + "/" + Digits(5 + static_cast<int>(Next(3))));
      if (Next(3) != 0) {
        char date[16];
        // Days stop at 28, so the date exists in every month. Years run from 1930 to 1999, and the
        // ten characters fill the field exactly.
        std::snprintf(date, sizeof date, "%02u.%02u.%u", 1 + Next(28), 1 + Next(12), 1930 + Next(70));
        Put(rec, 7, date);
      }
      Put(rec, 8, Pick(kNotes));
      // Distinct for each record and always six digits, the full field: record 1 gets 100037,
      // record 320 gets 111840.
      Put(rec, 9, std::to_string(100000 + r * 37 % 900000));
      // Holds for 14 records: 5, 28, 51 and so on up to 304. None of them is in kFreed, so
      // overwriting the freed records leaves no extension text without an owner. Keep this so when
      // changing either.
      if (r % 23 == 5) {
        ExtRecord text{};
        const auto& lines = Pick(kTexts);
        for (int j = 0; j < 3; ++j) {
          std::size_t n = std::strlen(lines[j]);
          // The length is stored in one byte and the text is copied without a terminator; an empty
          // line gets length 0.
          text.lines[j].length = static_cast<uint8_t>(n);
          std::memcpy(text.lines[j].text, lines[j], n);
        }
        AppendRecord(ext, extCount, &text);
        // Read only after the append, so that the link matches the extension record just written.
        // Records without text keep link 0.
        rec.textLink = extCount;
      }
    }
    int16_t no = 0;
    AppendRecord(data, no, &rec);
  }
  // The freed records: each holds the link to the one freed before it.
  int16_t link = -1;
  // Record 7 gets -1 as the end of the chain, 33 gets 7, and so on until 319 gets 301. Each record
  // is overwritten whole, so none of its old field contents remain.
  for (int r : kFreed) {
    DataRecord rec{};
    rec.status = link;
    WriteRecord(data, static_cast<int16_t>(r), &rec);
    link = static_cast<int16_t>(r);
  }
  // After the loop link is 319, the record freed last, which becomes the head of the chain; the
  // count is 10.
  data.firstFree = link;
  data.freeCount = static_cast<int16_t>(std::size(kFreed));
  CloseRecordFile(data);
  CloseRecordFile(ext);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kalvost_sample DIRECTORY\n");
    return 2;
  }
  std::filesystem::create_directories(argv[1]);
  // From here on the bare file names refer to the target directory. It has to exist first, and a
  // relative argument is resolved only before this change.
  std::filesystem::current_path(argv[1]);
  ResetProgramState();
  host::UseHeadlessConsole("");
  try {
    for (const char* old : {"ADRESSEN.MSK", "ADRESSEN.DTA", "ADRESSEN.EXT"}) host::DeleteFile(old);
    WriteMask("ADRESSEN.MSK");
    WriteRecords("ADRESSEN.DTA", "ADRESSEN.EXT");
    // The index files come from the rebuild every user runs.
    shell.dataName = "ADRESSEN.DTA";
    shell.maskName = "ADRESSEN.MSK";
    storage.storageOk = true;
    // Neither call takes arguments: the names and the flag set above must be in place first, and
    // after ResetProgramState. The mask is read before the rebuild, and both files must already be
    // written and closed.
    ReadCurrentMask();
    RebuildAllIndexes();
  } catch (const host::ProgramEnd& e) {
    if (e.reason == host::EndReason::kStorageError) {
      std::fprintf(stderr, "kalvost_sample: %s\n", StorageErrorRow(e).c_str());
    } else {
      std::fprintf(stderr, "kalvost_sample: error %d %s\n", e.code, e.text.c_str());
    }
    return 1;
  }
  return 0;
}
