// A tmux server of a test's own, with one window of a given size running a
// given command line: what tests use to drive the program on a real
// terminal. Each session has a server name no other session in any test
// process shares, so a session never meets a server another one is still
// shutting down.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "test_support.h"

namespace kalvost::test {

inline bool HaveTmux() { return !Shell("command -v tmux").empty(); }

class TmuxSession {
 public:
  // Starts `command` (a shell command line, run by tmux's shell) in an
  // 80-column window of `rows` rows.
  TmuxSession(int rows, const std::string& command) {
    static int sessions = 0;
    server_ = "tmux -L kalvost-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);
    Shell(server_ + " new-session -d -s t -x 80 -y " + std::to_string(rows) + " " + Quoted(command) +
          " 2>/dev/null");
  }
  ~TmuxSession() { Shell(server_ + " kill-server 2>/dev/null"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // `keys` as tmux's send-keys takes them (key names, or quoted text).
  void Send(const std::string& keys) { Shell(server_ + " send-keys -t t " + keys + " 2>/dev/null"); }
  // Types a line and Enter.
  void Type(const std::string& line) { Send(Quoted(line) + " Enter"); }
  // The window's text; with `attributes`, its colours and attributes too.
  std::string Capture(bool attributes = false) {
    return Shell(server_ + " capture-pane -t t -p" + (attributes ? " -e" : "") + " 2>/dev/null");
  }
  // A format variable of the window, such as keypad_flag.
  std::string Flag(const std::string& name) {
    std::string value = Shell(server_ + " display -p -t t '#{" + name + "}' 2>/dev/null");
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }
  // Appends every byte the window receives from now on to `file`.
  void Record(const std::string& file) { Shell(server_ + " pipe-pane -o -t t 'cat >> " + file + "'"); }

  // Waits up to fifteen seconds (a loaded machine runs many tests at once)
  // for what(); true when it came.
  static bool WaitFor(const std::function<bool()>& what) {
    for (int i = 0; i < 300; ++i) {
      if (what()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return what();
  }
  // Waits for `text` on the window; the last capture either way.
  std::string WaitForText(const std::string& text) {
    std::string screen;
    WaitFor([&] { return (screen = Capture()).find(text) != std::string::npos; });
    return screen;
  }

 private:
  static std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  std::string server_;
};

}  // namespace kalvost::test
