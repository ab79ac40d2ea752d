// The data set that the export and the import work on: the data file
// picked by the user, opened with its mask and the index of every indexed
// field, and closed again.
#pragma once

#include "platform/block_files.h"
#include "platform/disk_faults.h"

namespace kalvost {

// Lets the user pick a data file and opens it with its mask and indexes;
// true when the set is open (storage.dataFileOpen). A job that only reads
// opens the data file and the indexes for reading only. A stopped job of
// the data set is finished first (the command then ends: false).
bool OpenDataSet(host::Access access = host::Access::kReadWrite);
// OpenDataSet without the picker: the data file is shell.dataName.
bool OpenNamedDataSet(host::Access access = host::Access::kReadWrite);
// Closes dataFile and its indexes when the set is open.
void CloseDataSet();

namespace exchange {

// Opens the current data file (shell.dataName) as dataFile and sets
// dataFileOpen; no index is open then. False when it did not open.
bool OpenDataFile(host::Access access = host::Access::kReadWrite);
// OpenDataFile, then the index of every indexed field of the current mask
// while storageOk holds, all for reading and writing or all for reading
// only. False when the data file did not open.
bool OpenDataFileAndIndexes(host::Access access = host::Access::kReadWrite);
// True when the index of field n was opened by OpenDataFileAndIndexes.
bool FieldIndexOpen(int n);

}  // namespace exchange

}  // namespace kalvost
