#include "exchange/formatted_export.h"

#include <vector>

#include "console/file_lookup.h"
#include "console/file_status.h"
#include "exchange/csv_export.h"
#include "exchange/jsonl_export.h"
#include "exchange/record_values.h"
#include "exchange/sqlite_export.h"
#include "platform/dos_path.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/text_files.h"
#include "run/result_line.h"
#include "run/shell_state.h"
#include "schema/mask.h"
#include "storage/index_file.h"

namespace kalvost::exchange {

FormattedExportState formattedExport;

void ResetFormattedExportState() { formattedExport = FormattedExportState{}; }

namespace {

// The table of the SQLite form: the data set's name, the part of its file
// name before the first ".".
std::string TableName() {
  std::string_view last = PathLastPart(shell.dataName.view());
  return std::string(last.substr(0, last.find('.')));
}

// The text form into a file or standard output; false when it cannot be
// made (said already).
long WriteTextForm(const ExportColumns& columns, RecordTexts* texts) {
  const FormattedExportState& f = formattedExport;
  host::TextFile out;
  int code = f.out == "-" ? host::CreateStandardOutput(out) : host::CreateTextFile(out, f.out);
  if (code != host::fileerr::kOk) {
    ReportFileFailure(code, f.out);
    return -1;
  }
  long written = f.format == ExportFormat::kCsv
                     ? WriteCsv(out, columns, CsvForm{f.separator, f.header, f.utf8}, texts)
                     : WriteJsonLines(out, columns, texts);
  // The file takes its name only now, complete; a failed write or close
  // is a run-time error, and no file is left.
  host::CloseTextFile(out);
  return written;
}

// Whether `out` is one of the data set's own files (its data file, mask,
// extension file or an index): replacing it with --force would lose them.
bool IsDataSetFile(const std::string& out) {
  std::vector<std::string> own = {shell.dataName.str(), shell.maskName.str(),
                                  SiblingName(shell.dataName.view(), ext::kExtension)};
  for (int n = 1; n <= schema.currentMask.fieldCount; ++n)
    if (schema.currentMask.fields[static_cast<std::size_t>(n)].keyLength > 0)
      own.push_back(IndexNameOf(shell.dataName.view(), n));
  for (const std::string& name : own)
    if (host::SameFile(out, name)) return true;
  return false;
}

}  // namespace

void ExportFormatted() {
  const FormattedExportState& f = formattedExport;
  const MaskTable& mask = schema.currentMask;
  ExportColumns columns;
  if (!TemplateFields(f.templateText, mask.fieldCount, columns.fields)) {
    ReportError(ResultTextOf(kBadOptionValue, {"--template", f.templateText}), "");
    return;
  }
  for (int n : columns.fields) {
    if (n < 1 || n > mask.fieldCount) {
      ReportError(ResultTextOf(kNoSuchField, {n}), shell.maskName.view());
      return;
    }
  }
  const bool sqlite = f.format == ExportFormat::kSqlite;
  columns.withNumber = f.withNumber || f.format != ExportFormat::kCsv;
  columns.withTexts = f.withTexts || sqlite;
  if (!NameColumns(columns, columns.withNumber, columns.withTexts)) return;
  // An existing file is replaced only with --force (then written beside
  // it and put in its place).
  if (f.out != "-" && !CheckFileStatus(expectAbsent, f.out)) return;
  if (f.out != "-" && IsDataSetFile(f.out)) {
    ReportError(ResultTextOf(kOutputInDataSet, {f.out}), "");
    return;
  }
  // A journal or write-ahead log beside an old database would be played
  // into the new one by the next reader: that database is in use, or was
  // left by a program that stopped, and stays as it is.
  if (sqlite) {
    for (const char* beside : {"-journal", "-wal"}) {
      if (LookUpFile(f.out + beside) != host::fileerr::kOk) continue;
      ReportError(ResultTextOf(kInUse, {}), f.out + beside);
      return;
    }
  }

  RecordTexts texts;
  if (columns.withTexts && !OpenRecordTexts(texts, shell.dataName.view())) return;
  long written = sqlite ? WriteSqliteDatabase(f.out, TableName(), columns, texts) : WriteTextForm(columns, &texts);
  CloseRecordTexts(texts);
  if (written >= 0) ReportDone(kRecordsWritten, {written, f.out});
}

}  // namespace kalvost::exchange
