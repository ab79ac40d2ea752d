// The options a Linux user expects besides the command keyword: --help and
// --version. Read only as the first argument; every other argument goes to
// the keyword table as before.
#pragma once

#include <string_view>

namespace kalvost {

// Prints what the option asks for on standard output and gives true, or
// gives false when the argument is no such option.
bool RunInformationOption(std::string_view argument);

}  // namespace kalvost
