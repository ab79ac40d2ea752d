#include "exchange/sqlite_export.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "console/file_status.h"
#include "platform/file_results.h"
#include "platform/library_files.h"
#include "platform/program_end.h"
#include "platform/strings.h"
#include "schema/mask.h"

namespace kalvost::exchange {

namespace {

constexpr int kNumericType = 2;

// The open database; closed when the export ends, however it ends.
struct Database {
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  Database() = default;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database() { Close(); }
  int Close() {
    sqlite3_finalize(insert);
    insert = nullptr;
    int rc = sqlite3_close(db);
    db = nullptr;
    return rc;
  }
};

// A failure of SQLite is a failed write: the run-time error of the file
// (the hidden file goes as the export unwinds).
[[noreturn]] void Fail(const Database& d, const host::LibraryFile& file) {
  int err = d.db != nullptr ? sqlite3_system_errno(d.db) : 0;
  host::ThrowRunError(err != 0 ? host::ErrorCodeOf(err, true) : host::fileerr::kWriteError, file.hostPath);
}

void Check(int rc, const Database& d, const host::LibraryFile& file) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE) Fail(d, file);
}

void Exec(const std::string& sql, const Database& d, const host::LibraryFile& file) {
  Check(sqlite3_exec(d.db, sql.c_str(), nullptr, nullptr, nullptr), d, file);
}

std::string Utf8(std::string_view cp437) {
  std::string text;
  AppendText(text, cp437, true);
  return text;
}

// A quoted identifier: "name" with every quote doubled.
std::string Quoted(std::string_view utf8) {
  std::string q = "\"";
  for (char c : utf8) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// An integer as SQLite writes it back: "0", or an optional "-" and digits
// without a leading zero, within 64 bits (18 digits stay well inside).
bool CanonicalInteger(std::string_view v) {
  std::string_view digits = v.starts_with('-') ? v.substr(1) : v;
  if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  if (digits.size() > 1 && digits.front() == '0') return false;
  return !(digits == "0" && v.size() > 1);  // "-0" reads back as 0
}

// Which columns are INTEGER: numeric fields whose values in use are all
// integers (or empty).
std::vector<bool> IntegerColumns(const ExportColumns& columns) {
  const MaskTable& mask = schema.currentMask;
  std::vector<bool> integer(columns.fields.size());
  bool any = false;
  for (std::size_t i = 0; i < columns.fields.size(); ++i) {
    integer[i] = mask.fields[static_cast<std::size_t>(columns.fields[i])].fieldType == kNumericType;
    any = any || integer[i];
  }
  if (!any) return integer;
  ExportWalk walk;
  StartExportWalk(walk);
  while (NextExportRecord(walk, nullptr)) {
    for (std::size_t i = 0; i < columns.fields.size(); ++i) {
      if (!integer[i]) continue;
      std::string_view v = FieldValue(mask.fields[static_cast<std::size_t>(columns.fields[i])], walk.record.recordText);
      if (!v.empty() && !CanonicalInteger(v)) integer[i] = false;
    }
  }
  return integer;
}

}  // namespace

long WriteSqliteDatabase(std::string_view name, std::string_view tableName, const ExportColumns& columns,
                         RecordTexts& texts) {
  const MaskTable& mask = schema.currentMask;
  const std::vector<bool> integer = IntegerColumns(columns);
  host::LibraryFile file;
  int code = host::CreateLibraryFile(file, name);
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, name);
    return -1;
  }
  Database d;
  // The file is new and the layer's own: never through a link.
  if (sqlite3_open_v2(file.tempPath.c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK)
    Fail(d, file);
  // No journal file beside it, nor temporary files: the database is
  // hidden until it is complete, and the layer syncs it once at the end.
  Exec("PRAGMA journal_mode=MEMORY; PRAGMA synchronous=OFF; PRAGMA temp_store=MEMORY; BEGIN", d, file);

  const std::string table = Quoted(Utf8(tableName));
  std::vector<std::string> quoted;
  for (const std::string& n : columns.names) quoted.push_back(Quoted(Utf8(n)));
  std::string create = "CREATE TABLE " + table + " (" + Quoted(kNumberColumn) + " INTEGER PRIMARY KEY";
  std::string insert = "INSERT INTO " + table + " VALUES (?";
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    create += ", " + quoted[i] + (integer[i] ? " INTEGER" : " TEXT");
    insert += ", ?";
  }
  create += ", " + Quoted(kTextColumn) + " TEXT)";
  insert += ", ?)";
  Exec(create, d, file);
  Check(sqlite3_prepare_v2(d.db, insert.c_str(), -1, &d.insert, nullptr), d, file);

  ExportWalk walk;
  StartExportWalk(walk);
  long written = 0;
  std::string value;
  while (NextExportRecord(walk, &texts)) {
    sqlite3_stmt* s = d.insert;
    Check(sqlite3_reset(s), d, file);
    Check(sqlite3_bind_int(s, 1, walk.recordNo), d, file);
    for (std::size_t i = 0; i < columns.fields.size(); ++i) {
      const int at = static_cast<int>(i) + 2;
      std::string_view v = FieldValue(mask.fields[static_cast<std::size_t>(columns.fields[i])], walk.record.recordText);
      if (integer[i]) {
        Check(v.empty() ? sqlite3_bind_null(s, at) : sqlite3_bind_int64(s, at, std::stoll(std::string(v))), d, file);
        continue;
      }
      value.clear();
      AppendText(value, v, true);
      Check(sqlite3_bind_text(s, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT), d, file);
    }
    const int textAt = static_cast<int>(columns.fields.size()) + 2;
    if (walk.hasText) {
      value.clear();
      AppendText(value, walk.text, true);
      Check(sqlite3_bind_text(s, textAt, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT), d, file);
    } else {
      Check(sqlite3_bind_null(s, textAt), d, file);
    }
    Check(sqlite3_step(s), d, file);
    ++written;
  }

  // The key of the field's own index: its text cut to the key length, a-z
  // upper-cased (SQLite's upper() changes only those).
  for (std::size_t i = 0; i < columns.fields.size(); ++i) {
    const int keyLength = mask.fields[static_cast<std::size_t>(columns.fields[i])].keyLength;
    if (keyLength <= 0) continue;
    Exec("CREATE INDEX " + Quoted(Utf8(std::string(tableName) + "_" + columns.names[i])) + " ON " + table +
             " (upper(substr(" + quoted[i] + ", 1, " + IntToStr(keyLength) + ")))",
         d, file);
  }
  Exec("COMMIT", d, file);
  if (d.Close() != SQLITE_OK) host::ThrowRunError(host::fileerr::kWriteError, file.hostPath);
  code = host::CommitLibraryFile(file);
  if (code != host::fileerr::kOk) host::ThrowRunError(code, file.hostPath);
  return written;
}

}  // namespace kalvost::exchange
