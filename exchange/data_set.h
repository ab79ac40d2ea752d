// The data set that the export and the import work on: the data file
// picked by the user, opened with its mask and the index of every indexed
// field, and closed again.
#pragma once

#include "platform/files.h"

namespace kalvost {

// Lets the user pick a data file and opens it with its mask and indexes;
// true when the set is open (storage.dataFileOpen). A job that only reads
// opens the data file and the indexes for reading only. A stopped job of
// the data set is finished first (the command then ends: false).
bool OpenDataSet(host::Access access = host::Access::kReadWrite);
// Closes dataFile and its indexes when the set is open.
void CloseDataSet();

}  // namespace kalvost
