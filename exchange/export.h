// Text export: a range of the records of one data file written as lines of
// a delimited text file, composed from a template of field numbers. Also
// the pair that opens and closes a data file with its mask and indexes.
#pragma once

#include "platform/block_files.h"

namespace kalvost {

// EXPORT and /EXPORT.
void RunExport();
// Lets the user pick a data file and opens it with its mask and indexes;
// true when the set is open (storage.dataFileOpen). A job that only reads
// opens the data file and the indexes for reading only.
bool OpenDataSet(host::Access access = host::Access::kReadWrite);
// Closes dataFile and its indexes when the set is open.
void CloseDataSet();

}  // namespace kalvost
