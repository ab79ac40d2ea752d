// The SQLite form of an export: a new database file with one table named
// after the data set. Its rowid is the record number (column "record"),
// then a column per field named by its label, then "text", the record's
// per-record text (NULL when it has none). A numeric field (type 2) whose
// values in use are all integers written as SQLite writes them (no leading
// zeros or "+") is an INTEGER column, an empty value NULL; every other
// column is TEXT, a value exactly its characters. Each indexed field gets
// an index on upper(substr(column, 1, key length)): the key of the field's
// own index, so a query on that expression is answered by the index, in
// the index's order for ASCII letters.
//
// The database is made in a hidden file beside its name, in one
// transaction, synced and renamed into place (platform/library_files.h):
// a stop at any moment leaves the old file or none under the name.
#pragma once

#include <string_view>

#include "exchange/record_values.h"

namespace kalvost::exchange {

// Writes the database `name` (the existing file, when there is one, is
// replaced: the caller has checked that it may be) from every record in use
// of the open data file; tableName is CP437. The number of records
// written, or -1 when the file could not be made (the run's error is
// reported). A failed write is a run-time error, and no file is left.
long WriteSqliteDatabase(std::string_view name, std::string_view tableName, const ExportColumns& columns,
                         RecordTexts& texts);

}  // namespace kalvost::exchange
