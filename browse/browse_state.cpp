/*
 * Holds the one browse state and resets it by assigning a default-initialised one.
 */
#include "browse/browse_state.h"

namespace kalvost {

BrowseState browse;

void ResetBrowseState() { browse = BrowseState{}; }

}  // namespace kalvost
