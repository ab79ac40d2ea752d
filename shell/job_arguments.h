// Jobs from the command line: a keyword followed by more arguments runs
// its job without a dialogue. The second argument names the data file (the
// mask, for MAKENEWDATAFILE), and options give the values the dialogue
// would ask for; they become the answers of its steps (console/answers.h),
// so the job does exactly what the dialogue does with those values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kalvost {

// An option of a job: its long name ("--out") and what its value is
// called in --help ("FILE"; empty: a flag without a value).
struct JobOption {
  std::string_view name;
  std::string_view value;
  std::string_view help;
  bool required = false;
};

// The arguments form of a command: its keyword, what its first argument
// names, and its options, for --help, the manual page and the completion.
struct JobArgumentsForm {
  std::string_view keyword;
  std::string_view subject;  // "DATA" or "MASK"
  std::vector<JobOption> options;
};

// Every command that runs from its arguments, in --help order.
const std::vector<JobArgumentsForm>& JobArgumentsForms();
// Its synopsis, "kalvost EXPORT DATA --out FILE [--template FIELDS] ...",
// folded into lines of at most 79 columns.
std::vector<std::string> JobSynopsis(const JobArgumentsForm& form);

// Whether args (the keyword first, as typed) ask for a job from its
// arguments: a keyword that has an arguments form, followed by more.
bool JobFromArguments(const std::vector<std::string>& args);

// Whether that job is a dialogue all the same once its arguments have
// answered (BROWSE DATA opens the browse on that data file): it runs on the
// console of a dialogue, not on one that draws nothing.
bool JobKeepsDialogue(const std::vector<std::string>& args);
// Reads the arguments after the keyword into the answers of the dialogue
// and makes them active. False when they are not right: the run's error is
// then reported (unknown option, a value missing, a bad number ...), and
// the job must not run. REQUIRES: JobFromArguments(args); the console and
// the resources are set up.
bool TakeJobArguments(const std::vector<std::string>& args);

// After a job that ran from its arguments: a step that no argument
// answered, or an answer a step did not take, is the run's error (never a
// cancel). Nothing happens when the job said how it ended.
void ReportUnansweredStep();

}  // namespace kalvost
