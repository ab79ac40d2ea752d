// Text export: a range of the records of one data file written as lines of
// a delimited text file, composed from a template of field numbers.
#pragma once

namespace kalvost {

// EXPORT and /EXPORT.
void RunExport();

}  // namespace kalvost
