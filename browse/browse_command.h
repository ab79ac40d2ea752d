// BROWSE and /BROWSE: the records of a data set one at a time in the
// layout of its mask; moving in record order or in the key order of an
// indexed field, finding by a key, changing, adding and deleting records,
// and the text of a record.
#pragma once

namespace kalvost {

void RunBrowse();

}  // namespace kalvost
