// Data sets on a Linux file system, through the real program: dots in
// directory names, sets whose names differ only in case, an installation
// and a start directory deep in the file system, links and FIFOs where
// files are written, data the user may not write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "exchange_fixtures.h"
#include "platform/strings.h"
#include "test_support.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;
using test::Keep;
using test::ReadFile;
using test::TempDir;
using test::Type;
using test::WriteFile;

// Two layouts, so that a set read with the other's mask would show.
const std::vector<test::FieldDef> kWide = {{"Name", 3, 2, 15, 10, 0, 6}, {"Ort", 4, 2, 15, 8, 0, 0}};
const std::vector<test::FieldDef> kNarrow = {{"Name", 3, 2, 15, 6, 0, 4}, {"Ort", 4, 2, 15, 8, 0, 0}};

// The index of the first field as a rebuild makes it from these names.
std::string IndexOf(const std::vector<test::FieldDef>& fields, const std::vector<std::string>& names) {
  std::vector<std::pair<std::string, int16_t>> entries;
  for (std::size_t i = 0; i < names.size(); ++i)
    entries.emplace_back(UpperCase(names[i].substr(0, static_cast<std::size_t>(fields[0].length))),
                         static_cast<int16_t>(i + 1));
  std::sort(entries.begin(), entries.end());
  return test::IndexFileImage(fields[0].keyLength, entries);
}

std::string DataOf(const std::vector<test::FieldDef>& fields, const std::vector<std::string>& names) {
  std::vector<std::string> records;
  for (const std::string& n : names) records.push_back(test::RecordImage(0, test::RecordText(fields, {n, "Ort"})));
  return test::DataFileImage(records);
}

// A data set base + the extensions in `ext` (".DTA", ".MSK", ".1ID" in the
// case wanted). The index is empty, as a rebuild would not leave it, unless
// `indexed`; no index at all with an empty third extension.
void WriteSet(const std::string& base, const std::vector<std::string>& ext, const std::vector<test::FieldDef>& fields,
              const std::vector<std::string>& names, bool indexed = false) {
  WriteFile(base + ext[0], DataOf(fields, names));
  WriteFile(base + ext[1], test::MaskText(fields));
  if (!ext[2].empty())
    WriteFile(base + ext[2], indexed ? IndexOf(fields, names) : test::IndexFileImage(fields[0].keyLength, {}));
}
const std::vector<std::string> kUpper = {".DTA", ".MSK", ".1ID"};
const std::vector<std::string> kLower = {".dta", ".msk", ".1id"};

// Every file under dir (links as their target's name), by path.
std::map<std::string, std::string> Contents(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    std::string name = fs::relative(e.path(), dir).string();
    if (fs::is_symlink(e.symlink_status())) {
      files[name] = "-> " + fs::read_symlink(e.path()).string();
    } else if (e.is_regular_file()) {
      files[name] = ReadFile(e.path().string());
    } else if (fs::is_fifo(e.status())) {
      files[name] = "fifo";
    }
  }
  return files;
}

// The files of the directory itself whose names start with prefix.
std::map<std::string, std::string> Only(const std::map<std::string, std::string>& files, const std::string& prefix) {
  std::map<std::string, std::string> out;
  for (const auto& [name, bytes] : files)
    if (name.rfind(prefix, 0) == 0 && name.find('/') == std::string::npos) out[name] = bytes;
  return out;
}

std::string RunKalvost(const std::string& program, const std::string& keyword, const std::string& keys,
                const std::string& cwd, bool withoutRoot = false) {
  test::ProcessResult r = test::RunProcess(program, {keyword}, keys, cwd, withoutRoot);
  EXPECT_EQ(r.exitStatus, 0) << keyword;
  // The program ended on its banner, with no error on rows 23 and 24.
  for (const char* error : {"Databank Error", "Missing File", "DOS Fehler", "File fehlt"})
    EXPECT_EQ(r.output.find(error), std::string::npos) << keyword << ":\n" << r.output;
  return r.output;
}

std::string RunKalvost(const std::string& keyword, const std::string& keys, const std::string& cwd) {
  return RunKalvost(test::ProgramBinary(), keyword, keys, cwd);
}

std::string ExportKeys(const std::string& data, const std::string& output) {
  // Template "1/", separator and field kept (the indexed name), all values.
  return Type(data) + Type(output) + Type("1/") + Keep() + Keep() + Type("") + Type("");
}

std::string ImportKeys(const std::string& text, const std::string& mask) {
  return Type(text) + Type(mask) + Keep() + test::keys::kEsc + "j";
}

TEST(DataSetPaths, ADotInADirectoryNameIsNoBaseName) {
  TempDir dir;
  WriteSet(dir.File("my"), kUpper, kWide, {"Fremd"}, true);
  fs::create_directory(dir.File("my.data"));
  WriteSet(dir.File("my.data/KOPIE"), kUpper, kNarrow, {"Berg", "Abel"});
  WriteFile(dir.File("my.data/NEU.TXT"), "Cramer;Ort;\r\n");
  const auto mine = Only(Contents(dir.path()), "my.");

  RunKalvost("RESTOREINDEX", Type("./my.data/KOPIE.DTA"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("my.data/KOPIE.1ID")), IndexOf(kNarrow, {"Berg", "Abel"}));
  RunKalvost("EXPORT", ExportKeys("my.data/KOPIE.DTA", "my.data/AUS"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("my.data/AUS.TXT")), "Abel;\r\nBerg;\r\n");
  RunKalvost("IMPORT", ImportKeys("../my.data/NEU.TXT", "../my.data/KOPIE.MSK"), dir.File("my.data"));
  EXPECT_EQ(ReadFile(dir.File("my.data/KOPIE.DTA")), DataOf(kNarrow, {"Berg", "Abel", "Cramer"}));
  EXPECT_EQ(ReadFile(dir.File("my.data/KOPIE.1ID")), IndexOf(kNarrow, {"Berg", "Abel", "Cramer"}));
  EXPECT_EQ(Only(Contents(dir.path()), "my."), mine);
}

TEST(DataSetPaths, TheStartCommandWorksInAVersionedCheckout) {
  TempDir dir;
  std::string root = dir.File("kalvost-0.1");
  fs::create_directories(root + "/build");
  fs::create_directories(root + "/examples");
  fs::copy_file(test::ProgramBinary(), root + "/build/kalvost");
  for (const char* name : {"KALVOST.MSG", "KALVOST.HLP", "KALVOST.DTE"})
    fs::copy_file(test::ResourceDir() + "/" + name, root + "/build/" + name);
  std::string examples = std::string(KALVOST_SOURCE_DIR) + "/examples";
  for (const auto& e : fs::directory_iterator(examples))
    fs::copy_file(e.path(), root + "/examples/" + e.path().filename().string());
  if (!fs::exists(root + "/examples/ADRESSEN.1ID")) GTEST_SKIP() << "no sample database";
  WriteFile(root + "/examples/ADRESSEN.1ID", "kaputt");
  // cd examples && ../build/kalvost RESTOREINDEX, Enter on the highlighted file.
  std::string screen = RunKalvost("../build/kalvost", "RESTOREINDEX", test::keys::kEnter, root + "/examples");
  EXPECT_EQ(ReadFile(root + "/examples/ADRESSEN.1ID"), ReadFile(examples + "/ADRESSEN.1ID"));
}

TEST(DataSetPaths, SetsWhoseNamesDifferOnlyInCaseStayApart) {
  TempDir dir;
  WriteSet(dir.File("ADR"), kUpper, kWide, {"Zander", "Mueller"});
  WriteSet(dir.File("adr"), {".dta", ".msk", ""}, kNarrow, {"berg", "abel"});  // no index yet
  WriteFile(dir.File("neu.txt"), "cramer;Ort;\r\n");
  const auto upper = Only(Contents(dir.path()), "ADR.");

  RunKalvost("RESTOREINDEX", Type("adr.dta"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("adr.1id")), IndexOf(kNarrow, {"berg", "abel"}));
  RunKalvost("EXPORT", ExportKeys("adr.dta", "aus"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("aus.txt")), "abel;\r\nberg;\r\n");
  RunKalvost("IMPORT", ImportKeys("neu.txt", "adr.msk"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("adr.dta")), DataOf(kNarrow, {"berg", "abel", "cramer"}));
  EXPECT_EQ(ReadFile(dir.File("adr.1id")), IndexOf(kNarrow, {"berg", "abel", "cramer"}));
  EXPECT_EQ(Only(Contents(dir.path()), "ADR."), upper);

  const auto lower = Only(Contents(dir.path()), "adr.");
  RunKalvost("RESTOREINDEX", Type("ADR.DTA"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), IndexOf(kWide, {"Zander", "Mueller"}));
  // (An output name is looked up as any other: "AUS" would be aus.txt.)
  RunKalvost("EXPORT", ExportKeys("ADR.DTA", "LISTE"), dir.path());
  EXPECT_EQ(ReadFile(dir.File("LISTE.TXT")), "Mueller;\r\nZander;\r\n");
  EXPECT_EQ(Only(Contents(dir.path()), "adr."), lower);
}

TEST(DataSetPaths, AnInstallationAndAStartDirectoryDeepInTheFileSystem) {
  TempDir dir;
  std::string prefix = dir.path() + "/" + std::string(120 - dir.path().size() - 1, 'p');
  std::string start = dir.path() + "/" + std::string(100 - dir.path().size() - 1, 'd');
  ASSERT_EQ(prefix.size(), 120u);
  ASSERT_EQ(start.size(), 100u);
  fs::create_directories(prefix + "/bin");
  fs::create_directories(prefix + "/share/kalvost");
  fs::create_directories(start);
  fs::copy_file(test::ProgramBinary(), prefix + "/bin/kalvost");
  for (const char* name : {"KALVOST.MSG", "KALVOST.HLP", "KALVOST.DTE"})
    fs::copy_file(test::ResourceDir() + "/" + name, prefix + "/share/kalvost/" + name);
  WriteSet(start + "/ADR", kUpper, kWide, {"Zander", "Mueller"});
  const std::string program = prefix + "/bin/kalvost";

  // Enter takes the first name listed in the start directory.
  std::string screen = RunKalvost(program, "RESTOREINDEX", test::keys::kEnter, start);
  EXPECT_EQ(ReadFile(start + "/ADR.1ID"), IndexOf(kWide, {"Zander", "Mueller"}));
  // The title line names the data set by the end of its path.
  std::string title = screen.substr(0, screen.find('\n'));
  EXPECT_EQ(title.rfind("...", 0), 0u) << title;
  EXPECT_NE(title.find("dddddddd/ADR.DTA"), std::string::npos) << title;
  RunKalvost(program, "EXPORT", test::keys::kEnter + Type("AUS") + Type("1/") + Keep() + Keep() + Type("") + Type(""),
      start);
  EXPECT_EQ(ReadFile(start + "/AUS.TXT"), "Mueller;\r\nZander;\r\n");
}

TEST(DataSetPaths, LinksAndFifosWhereFilesAreWritten) {
  TempDir dir;
  WriteSet(dir.File("ADR"), kUpper, kWide, {"Zander", "Mueller"});
  fs::create_directory(dir.File("elsewhere"));
  WriteFile(dir.File("elsewhere/notes.txt"), "notes");
  fs::remove(dir.File("ADR.1ID"));
  fs::create_symlink("elsewhere/notes.txt", dir.File("ADR.1ID"));
  fs::create_symlink("elsewhere/none.txt", dir.File("OUT.TXT"));
  fs::create_symlink("elsewhere/notes.txt", dir.File("NOTES.TXT"));
  ASSERT_EQ(::mkfifo(dir.File("PIPE.TXT").c_str(), 0644), 0);

  // The index replaces the link; the file it pointed to stays.
  RunKalvost("RESTOREINDEX", Type("ADR.DTA"), dir.path());
  EXPECT_FALSE(fs::is_symlink(dir.File("ADR.1ID")));
  EXPECT_EQ(ReadFile(dir.File("ADR.1ID")), IndexOf(kWide, {"Zander", "Mueller"}));
  // A dangling link is a free name: the export replaces it and creates
  // nothing where it pointed.
  RunKalvost("EXPORT", ExportKeys("ADR.DTA", "OUT"), dir.path());
  EXPECT_FALSE(fs::is_symlink(dir.File("OUT.TXT")));
  EXPECT_EQ(ReadFile(dir.File("OUT.TXT")), "Mueller;\r\nZander;\r\n");
  // A link to a file is an existing file, and a FIFO is refused at once.
  const auto before = Contents(dir.path());
  RunKalvost("EXPORT", ExportKeys("ADR.DTA", "NOTES"), dir.path());
  RunKalvost("EXPORT", ExportKeys("ADR.DTA", "PIPE"), dir.path());
  EXPECT_EQ(Contents(dir.path()), before);
  EXPECT_EQ(ReadFile(dir.File("elsewhere/notes.txt")), "notes");
  EXPECT_FALSE(fs::exists(dir.File("elsewhere/none.txt")));
}

TEST(DataSetPaths, ExportsDataTheUserMayNotWrite) {
  TempDir dir;
  WriteSet(dir.File("ADR"), kUpper, kWide, {"Zander", "Mueller"}, true);
  for (const char* name : {"ADR.DTA", "ADR.MSK", "ADR.1ID"}) ::chmod(dir.File(name).c_str(), 0444);
  ::chmod(dir.path().c_str(), 0777);  // the output may be written
  const auto before = Contents(dir.path());
  RunKalvost(test::ProgramBinary(), "EXPORT", ExportKeys("ADR.DTA", "AUS"), dir.path(), true);
  EXPECT_EQ(ReadFile(dir.File("AUS.TXT")), "Mueller;\r\nZander;\r\n");
  auto after = Contents(dir.path());
  after.erase("AUS.TXT");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kalvost
