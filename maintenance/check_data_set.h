// CHECK's look at a data set: the mask, the data file, every index file
// and its agreement with the records, the per-record texts and what stopped
// runs left. Every file is read whole through a descriptor for reading
// only (platform/file_images.h) and checked from its bytes; nothing is
// written, nothing is drawn. The findings go to check.findings.
#pragma once

#include <string_view>

namespace kalvost {

// Checks the data set of dataName, its mask read into currentMask.
// False when the check cannot run: the mask or the data file cannot be
// read (the run's error is reported then, with the file).
// REQUIRES: shell.dataName and shell.maskName derived from dataName.
bool CheckDataSet(std::string_view dataName);

}  // namespace kalvost
