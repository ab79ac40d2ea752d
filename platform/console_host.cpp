/*
 * Keeps one process-wide console backend and sends keyboard and display calls to it. A Use
 * function installs the backend, StartDisplay opens the display, and until EndDisplay closes it
 * the drawing calls hand the shared grid to the backend; before that they do nothing. Waiting for
 * or reading a key draws first, so the user sees the current screen before answering. The headless
 * backend defined here feeds script bytes through a key decoder and can print the final screen.
 * The backend, the started flag, the Insert toggle and the time of the last drawing live together
 * in one state object.
 */
#include "platform/console_host.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <utility>

#include "platform/key_decoder.h"

namespace kalvost::host {

namespace {

// Headless: keys from bytes, drawing nothing. When the input is used up,
// every further key is Esc, so every dialogue ends and no script hangs.
class HeadlessConsole : public ConsoleBackend {
 public:
  HeadlessConsole(std::string keys, bool fromStdin, bool printAtEnd)
      : fromStdin_(fromStdin), printAtEnd_(printAtEnd) {
    decoder_.Feed(keys);
  }

  bool KeyWaiting(int /*waitMs*/) override { return true; }

  // Decodes what is already buffered before reading more, so standard input is touched only when
  // the decoder has no key to give. When reading ends, the loop goes round once more with
  // inputEnded_ true, offering leftover bytes to the decoder before the substitute Esc is
  // returned.
  KeyEvent ReadKey() override {
    KeyEvent key;
    gaveInputEnd_ = false;
    for (;;) {
      if (decoder_.Next(key, inputEnded_)) return key;
      if (inputEnded_) {
        gaveInputEnd_ = true;
        return KeyEvent{27, 0x01};
      }
      if (!ReadMore()) inputEnded_ = true;
    }
  }

  bool LastKeyEndedInput() const override { return gaveInputEnd_; }

  // Typed-ahead keys of a script are the answers to the dialogues still to
  // come, so a flush keeps them.
  void Flush() override {}

  // Clearing inputEnded_ revives a console that had run out: the new bytes are decoded instead of
  // another Esc being given.
  void Feed(std::string_view keyBytes) override {
    decoder_.Feed(keyBytes);
    inputEnded_ = false;
  }

  void End(const ScreenGrid& /*grid*/) override {
    if (!printAtEnd_) return;
    std::string dump = ScreenDump();
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    std::fflush(stdout);
  }

 private:
  bool ReadMore() {
    if (!fromStdin_) return false;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n > 0) {
        decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)));
        return true;
      }
      // A signal can interrupt the read without the input being over, so that case tries again.
      // End of file (0) and other errors both count as the end.
      if (n < 0 && errno == EINTR) continue;
      return false;
    }
  }

  KeyDecoder decoder_;
  bool fromStdin_;
  bool printAtEnd_;
  bool inputEnded_ = false;
  bool gaveInputEnd_ = false;
};

struct HostConsoleState {
  // A backend exists from the start, so Console() can be dereferenced before a Use function has
  // been called.
  std::unique_ptr<ConsoleBackend> backend =
      std::make_unique<HeadlessConsole>(std::string(), false, false);
  bool headless = true;
  bool started = false;
  bool insertOn = false;
  std::chrono::steady_clock::time_point lastPresent{};
};

HostConsoleState& State() {
  static HostConsoleState state;
  return state;
}

}  // namespace

std::unique_ptr<ConsoleBackend> MakeTerminalConsole();  // terminal_console.cpp

// The old backend is destroyed without its End being called, so call EndDisplay first if its last
// screen matters. Clearing started lets the next StartDisplay start the new backend. The headless
// flag is left as it was; the wrappers below set it after this call.
void UseConsole(std::unique_ptr<ConsoleBackend> backend) {
  State().backend = std::move(backend);
  State().started = false;
}

void UseHeadlessConsole(std::string keyBytes) {
  UseConsole(std::make_unique<HeadlessConsole>(std::move(keyBytes), false, false));
  State().headless = true;
}

void UseHeadlessStdinConsole() {
  UseConsole(std::make_unique<HeadlessConsole>(std::string(), true, true));
  State().headless = true;
}

void UseTerminalConsole() {
  UseConsole(MakeTerminalConsole());
  State().headless = false;
}

ConsoleBackend& Console() { return *State().backend; }

bool IsHeadless() { return State().headless; }

void StartDisplay() {
  if (State().started) return;
  State().started = true;
  Console().Start();
}

bool DisplayIsMonochrome() { return Console().Monochrome(); }

void PresentScreen() {
  if (!State().started) return;
  Console().Present(Screen());
  State().lastPresent = std::chrono::steady_clock::now();
}

namespace {
constexpr auto kPresentInterval = std::chrono::milliseconds(30);
}  // namespace

// Limits how often writers cause a drawing. With a drawing at 100 ms, a change at 120 ms is
// skipped and one at 130 ms draws. A skipped change is not lost: the grid holds it, and the next
// PresentScreen, also made by KeyWaiting and ReadKey, passes it on.
void NoteScreenChanged() {
  HostConsoleState& s = State();
  if (!s.started || !s.backend->Draws()) return;
  auto now = std::chrono::steady_clock::now();
  if (now - s.lastPresent >= kPresentInterval) PresentScreen();
}

bool PresentDue() {
  HostConsoleState& s = State();
  if (!s.started || !s.backend->Draws()) return false;
  // The coarse clock costs a few nanoseconds and runs behind the fine one
  // by at most a tick, so it never calls a drawing due too early.
  struct timespec coarse {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &coarse);
  // The coarse reading can be compared with lastPresent because steady_clock on Linux counts from
  // the same origin as the monotonic clock.
  auto now = std::chrono::steady_clock::time_point(std::chrono::seconds(coarse.tv_sec) +
                                                   std::chrono::nanoseconds(coarse.tv_nsec));
  return now - s.lastPresent >= kPresentInterval;
}

void EndDisplay() {
  if (!State().started) return;
  Console().End(Screen());
  State().started = false;
}

void SoundBell() { Console().Bell(); }

void SetSmallTerminalNotice(const std::string& cp437Text) { Console().SetNotice(cp437Text); }

bool KeyWaiting(int waitMs) {
  PresentScreen();
  return Console().KeyWaiting(waitMs);
}

KeyEvent ReadKey() {
  PresentScreen();
  KeyEvent key = Console().ReadKey();
  // Both bytes are tested, so a key that shares the Ins scan code but carries a character leaves
  // the toggle alone.
  if (key.keyChar == 0 && key.keyScan == scan::kIns) State().insertOn = !State().insertOn;
  return key;
}

void FlushKeys() { Console().Flush(); }

void FeedKeys(std::string_view keyBytes) { Console().Feed(keyBytes); }

bool LastKeyEndedInput() { return Console().LastKeyEndedInput(); }

// The backend supplies just the two lock bits; the Insert bit comes from insertOn, whatever
// LockFlags returns for it. Caps Lock and Insert both on give 0x40 | 0x80 = 0xC0.
uint8_t KeyboardFlags() {
  uint8_t flags = Console().LockFlags() & (kCapsLockFlag | kNumLockFlag);
  if (State().insertOn) flags |= kInsertFlag;
  return flags;
}

bool LockKeysKnown() { return Console().LockKeysKnown(); }

void ResetKeyboard() { State().insertOn = false; }

void PrintPlainLine(const std::string& utf8Line, bool clearTerminalFirst) {
  if (clearTerminalFirst && !IsHeadless()) ClearTerminal();
  std::fwrite(utf8Line.data(), 1, utf8Line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void PrintErrorLine(const std::string& utf8Line) {
  // Text and newline are joined first so that they go out in a single write call.
  std::string line = utf8Line + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace kalvost::host
