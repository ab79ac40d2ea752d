// The program's entry: picks the console (the terminal, or headless when
// standard input is not a terminal), runs the command line, writes the
// result line to standard error and ends with the exit status the run
// gives (0 unless KALVOST_EXIT_STATUS asks for more).
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/process_exit.h"
#include "platform/result_output.h"
#include "platform/temporaries.h"
#include "run/result_line.h"
#include "shell/job_arguments.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // Ctrl-C and Ctrl-Break never end the program.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  // A file size limit makes a write fail as a full disk does, instead of
  // ending the program with a half-written file.
  std::signal(SIGXFSZ, SIG_IGN);
  // A termination signal leaves no file half-created.
  kalvost::host::InstallTerminationCleanup();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kalvost::host::Utf8ToCp437(argv[i]));
  // A job from its arguments has no dialogue: nothing is drawn and no key
  // is read, whatever standard input is (a browse excepted: a viewer).
  if (kalvost::JobFromArguments(args) && !kalvost::JobKeepsDialogue(args)) {
    kalvost::host::UseHeadlessConsole("");
  } else if (::isatty(STDIN_FILENO)) {
    kalvost::host::UseTerminalConsole();
  } else {
    kalvost::host::UseHeadlessStdinConsole();
  }
  int status = kalvost::RunProgram(args);
  // What the job did, for scripts, once the terminal is handed back (not
  // over the last screen, which says it: result_output.h). It echoes the
  // keyword and file names as typed: their control characters are written
  // as escapes, never sent to the terminal.
  kalvost::host::PrintResultLine(kalvost::ResultLine());
  kalvost::host::EndProcess(status);
}
