// kalvost --sample DIR: the sample database (ADRESSEN, as examples/ of the
// sources has it) copied into a directory of the user's, so that trying the
// jobs on it changes no installed or tracked file.
#pragma once

#include <string>
#include <vector>

namespace kalvost {

// The directory the sample is copied from: "sample" beside the program (a
// build tree), else the data directory's, installed beside the program's
// prefix or compiled in. Empty when none holds it.
std::string SampleDirectory();
// Copies every file of the sample into args[1] (made when missing). An
// existing file of the same name is never replaced: then nothing is copied
// and the run ends in an error that names it. Success says on standard
// output where the copy is.
void RunSampleCopy(const std::vector<std::string>& args);

}  // namespace kalvost
