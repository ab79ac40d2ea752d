// The options a Linux user expects besides the command keyword: --help,
// --version, --fields NAME.MSK, which lists a mask's fields for scripts,
// and --sample DIR (sample_copy.h). Read only as the first argument;
// every other argument goes to the keyword table as before.
#pragma once

#include <string>
#include <vector>

namespace kalvost {

// Carries out the option the first argument names (printing on standard
// output) and gives true, or gives false when it is no option. Another
// argument that starts with "-" is the run's error (an unknown option). A
// failure is reported as the run's error (result_line.h).
bool RunInformationOption(const std::vector<std::string>& args);

// The lines of --fields for the mask `maskName`: per field its number,
// label, offset in the record text (1-based), length, type, key length and
// index file name ("-" when it has none), separated by tabs. As printed:
// UTF-8, the label and the index name as host::Cp437ToTerminalText gives
// them, so that no control character in them reaches the terminal and a
// tab in a label does not shift the columns.
std::vector<std::string> FieldListLines(const std::string& maskName);

}  // namespace kalvost
