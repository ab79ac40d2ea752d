// The terminal console's signals: a resize wakes the key wait and has the
// screen drawn anew, and so does a continue after a stop (with the
// terminal's modes set again); a fatal signal first removes the files still being
// created and hands the terminal back as it was before the program. Also
// the terminal modes put back at the end.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <string>

#include "platform/temporaries.h"
#include "platform/terminal_console.h"  // last: the curses macros
#include "platform/terminal_look.h"

namespace kalvost::host::terminal {

namespace {

// State the signal handlers use: only plain data, written before the
// handlers may run.
volatile std::sig_atomic_t resizePending = 0;
volatile std::sig_atomic_t continuePending = 0;
volatile std::sig_atomic_t restoreOnSignal = 0;
int wakeWriteFd = -1;
int signalInFd = STDIN_FILENO;
int signalOutFd = STDOUT_FILENO;
struct termios signalTermios {};
char signalRestoreText[128];
std::size_t signalRestoreLength = 0;

void OnResize(int /*sig*/) {
  int savedErrno = errno;
  resizePending = 1;
  if (wakeWriteFd >= 0) {
    char byte = 0;
    ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// A continue after a stop (SIGTSTP, or SIGSTOP, which no handler sees):
// the shell had the terminal and may have left it in its own modes. Noted
// here, put right by the key wait (ApplyContinue).
void OnContinue(int /*sig*/) {
  int savedErrno = errno;
  continuePending = 1;
  if (wakeWriteFd >= 0) {
    char byte = 0;
    ssize_t ignored = ::write(wakeWriteFd, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

// A stop asked for (SIGTSTP from outside; Ctrl-Z is a key here): the
// terminal handed back as at a fatal signal, keypad and cursor in their
// normal modes, then stopped by the default action; continued, the key
// wait sets everything again.
void OnStop(int sig) {
  int savedErrno = errno;
  if (restoreOnSignal != 0) {
    ssize_t ignored = ::write(signalOutFd, signalRestoreText, signalRestoreLength);
    (void)ignored;
    ::tcsetattr(signalInFd, TCSADRAIN, &signalTermios);
  }
  struct sigaction stop {};
  struct sigaction mine {};
  sigemptyset(&stop.sa_mask);
  stop.sa_handler = SIG_DFL;
  ::sigaction(sig, &stop, &mine);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(sig);  // the process stops here until it is continued
  ::sigaction(sig, &mine, nullptr);
  OnContinue(SIGCONT);
  errno = savedErrno;
}

// Removes the files still being created, hands the terminal back as it
// was before the program, then dies of the signal as it would have without
// us (SA_RESETHAND restored the default).
void OnFatalSignal(int sig) {
  UnlinkUnfinishedFilesNow();
  if (restoreOnSignal != 0) {
    ::tcsetattr(signalInFd, TCSANOW, &signalTermios);
    ssize_t ignored = ::write(signalOutFd, signalRestoreText, signalRestoreLength);
    (void)ignored;
  }
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

bool ResizePending() { return resizePending != 0; }
bool ContinuePending() { return continuePending != 0; }

void TerminalConsole::InstallSignals() {
  signalInFd = inFd_;
  signalTermios = savedTermios_;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeReadFd_ = fds[0];
    wakeWriteFd = fds[1];
  }
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnResize;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &oldResize_);
  action.sa_handler = OnContinue;
  ::sigaction(SIGCONT, &action, &oldContinue_);
  // Ours rather than ncurses' own (which newterm installs only where none
  // is), so that the keypad's mode goes back and forth with the stop.
  action.sa_handler = OnStop;
  ::sigaction(SIGTSTP, &action, &oldStop_);
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &action, &oldFatal_[i]);
}

void TerminalConsole::RemoveSignals() {
  restoreOnSignal = 0;
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) ::sigaction(kFatalSignals[i], &oldFatal_[i], nullptr);
  ::sigaction(SIGWINCH, &oldResize_, nullptr);
  ::sigaction(SIGCONT, &oldContinue_, nullptr);
  ::sigaction(SIGTSTP, &oldStop_, nullptr);
  continuePending = 0;
  if (wakeWriteFd >= 0) ::close(wakeWriteFd);
  if (wakeReadFd_ >= 0) ::close(wakeReadFd_);
  wakeWriteFd = -1;
  wakeReadFd_ = -1;
}

// The text a fatal signal writes: attributes off, the keypad back in its
// normal mode, the cursor visible at the start of a clean line (the notice
// row cleared, or a new line below the grid). Worked out in advance, since
// the handler may not call into ncurses.
void TerminalConsole::PrepareSignalRestore() {
  restoreOnSignal = 0;
  Layout layout = LayoutFor(LINES, COLS, false);
  std::string line = layout.gridRows < LINES ? CursorTo(layout.gridRows, 0) + TermText(clr_eol)
                                             : CursorTo(LINES - 1, 0) + "\r\n";
  std::string text = TermText(exit_attribute_mode) + TermText(orig_pair) + line + TermText(cursor_normal) +
                     keypadOff_;
  std::size_t n = std::min(text.size(), sizeof signalRestoreText);
  std::memcpy(signalRestoreText, text.data(), n);
  signalRestoreLength = n;
  signalOutFd = outFd_;
  restoreOnSignal = haveTermios_ ? 1 : 0;
}

// Without a screen there is nothing to draw back: a fatal signal only puts
// the terminal modes back.
void TerminalConsole::RestoreTtyOnSignal() {
  signalRestoreLength = 0;
  restoreOnSignal = haveTermios_ ? 1 : 0;
}

void TerminalConsole::RestoreTty() {
  if (haveTermios_) ::tcsetattr(inFd_, TCSADRAIN, &savedTermios_);
}

// After a stop: the program's terminal modes (raw keys, no echo), the
// keypad's application mode and the cursor's visibility set again, and the
// screen drawn anew, whatever the shell did with the terminal meanwhile.
void TerminalConsole::ApplyContinue() {
  continuePending = 0;
  DrainWakePipe();
  if (haveProgramTermios_) ::tcsetattr(inFd_, TCSANOW, &programTermios_);
  if (!drawing_) return;
  // Sent as they are: ncurses, which believes them still set, would not.
  std::string cursor = cursorState_ == 0   ? TermText(cursor_invisible)
                       : cursorState_ == 1 ? TermText(cursor_normal)
                                           : std::string();
  WriteAll(outFd_, keypadOn_ + cursor);
  clearok(curscr, TRUE);
  shadowValid_ = false;
  noticeShown_ = false;
  cursorRow_ = -1;
}

void TerminalConsole::DrainWakePipe() {
  if (wakeReadFd_ < 0) return;
  char buf[64];
  while (::read(wakeReadFd_, buf, sizeof buf) > 0) {
  }
}

void TerminalConsole::ApplyResize() {
  resizePending = 0;
  DrainWakePipe();
  struct winsize size {};
  if (::ioctl(outFd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resizeterm(size.ws_row, size.ws_col);
  // Whatever the terminal kept (or reflowed) is unknown: draw it all anew.
  werase(stdscr);
  clearok(curscr, TRUE);
  shadowValid_ = false;
  noticeShown_ = false;
  cursorRow_ = -1;
  PrepareSignalRestore();
}

}  // namespace kalvost::host::terminal
