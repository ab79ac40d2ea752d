// The per-record text of the record a browse shows, in a window over the
// work area: the lines of its extension record (limited form) or of its
// text file (unlimited form), read only.
#pragma once

namespace kalvost {

// Shows the text until Esc (or says that the record has none).
void ShowBrowseText();

}  // namespace kalvost
