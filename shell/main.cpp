// The program's entry: picks the console (the terminal, or headless when
// standard input is not a terminal), runs the command line, and always ends
// with exit code 0.
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  // Ctrl-C and Ctrl-Break never end the program.
  std::signal(SIGINT, SIG_IGN);
  std::signal(SIGQUIT, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  if (::isatty(STDIN_FILENO)) {
    kalvost::host::UseTerminalConsole();
  } else {
    kalvost::host::UseHeadlessStdinConsole();
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(kalvost::host::Utf8ToCp437(argv[i]));
  kalvost::RunProgram(args);
  return 0;
}
