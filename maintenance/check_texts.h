// CHECK's look at the per-record texts of a data set, in whichever of the
// two forms it keeps them (text_forms.h), and at what stopped runs left
// beside it. Reads only; the findings go to check.findings.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "storage/record_check.h"

namespace kalvost {

// The limited form (an extension file is there): every link of a record
// in use leads to a record of the extension file that is in use and that
// no other record links; no text files beside it. The unlimited form: a
// text file for every record in use with a link, none that no record owns,
// and no other data set whose text files would have the same names.
// `data` is the data file's image as `records` checked it.
void CheckTexts(std::string_view dataName, std::span<const uint8_t> data, const RecordCheck& records);
// The sort's ".NEW" output and its work file "Kalvorin.TMP", the hidden
// temporaries of killed runs, and the journal of a stopped job.
void CheckLeftovers(std::string_view dataName);

}  // namespace kalvost
