// The dialogue's end and a stop on a real terminal (tmux, with an
// interactive shell as a user has it): the last screen keeps its title line
// in view at 80x25 and 80x24 (no result line below it), a run in the C
// locale sends nothing but ASCII, and a stop from outside followed by fg
// sets the keypad's application mode again.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support.h"
#include "tmux_session.h"

namespace kalvost {
namespace {

namespace fs = std::filesystem;

// A window of the given size running bash as a user has it; the sample
// database copied into dir by the program itself.
class Tmux : public test::TmuxSession {
 public:
  Tmux(const test::TempDir& dir, int rows, const std::string& environment)
      : TmuxSession(rows, "env " + environment + " PS1=\"$ \" bash --norc --noprofile -i"),
        dir_(dir.path()) {
    test::Shell(test::ProgramBinary() + " --sample " + Data() + " >/dev/null");
  }

  std::string Data() const { return dir_ + "/data"; }
  std::string Done() const { return dir_ + "/done"; }

 private:
  std::string dir_;
};

bool HaveTmux() { return test::HaveTmux() && !test::Shell("command -v bash").empty(); }

std::string FirstLine(const std::string& capture) { return capture.substr(0, capture.find('\n')); }

TEST(TerminalEnd, TheTitleLineStaysInViewAtTheEnd) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux or bash is not installed";
  for (int rows : {25, 24}) {
    test::TempDir dir;
    Tmux tmux(dir, rows, "LANG=C.UTF-8");
    tmux.Type("clear; cd " + tmux.Data() + " && " + test::ProgramBinary() + " RESTOREINDEX; touch " + tmux.Done());
    ASSERT_TRUE(Tmux::WaitFor([&] { return tmux.Capture().find("ADRESSEN.DTA") != std::string::npos; }))
        << tmux.Capture();
    tmux.Send("Enter");
    ASSERT_TRUE(Tmux::WaitFor([&] { return fs::exists(tmux.Done()); })) << tmux.Capture();
    // tmux may still be taking in the program's last bytes.
    std::string screen;
    Tmux::WaitFor([&] { return FirstLine(screen = tmux.Capture()).rfind(tmux.Data() + "/ADRESSEN.DTA", 0) == 0; });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    screen = tmux.Capture();
    std::string title = FirstLine(screen);
    EXPECT_EQ(title.rfind(tmux.Data() + "/ADRESSEN.DTA", 0), 0u) << rows << " rows:\n" << screen;
    EXPECT_NE(title.find(" 20"), std::string::npos) << rows << " rows: the date\n" << screen;
    EXPECT_EQ(screen.find("kalvost: RESTOREINDEX"), std::string::npos) << rows << " rows:\n" << screen;
  }
}

// The dialogue, and a job from its arguments whose result line has an
// umlaut (Datensätze), in the C locale: every byte sent is ASCII, the
// umlaut's stand-in included.
TEST(TerminalEnd, TheCLocaleGetsOnlyAscii) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux or bash is not installed";
  test::TempDir dir;
  Tmux tmux(dir, 25, "LC_ALL=C");
  const std::string raw = dir.File("raw");
  tmux.Record(raw);
  tmux.Type("cd " + tmux.Data() + " && " + test::ProgramBinary() + " DATEISORTIEREN ADRESSEN.DTA --field 3; " +
            test::ProgramBinary() + " RESTOREINDEX; touch " + tmux.Done());
  ASSERT_TRUE(Tmux::WaitFor([&] { return tmux.Capture().find("ADRESSEN.DTA") != std::string::npos; }))
      << tmux.Capture();
  tmux.Send("Enter");
  ASSERT_TRUE(Tmux::WaitFor([&] { return fs::exists(tmux.Done()); })) << tmux.Capture();
  // The recording lags behind the window: until the result line is in it
  // and a moment more for the dialogue's end.
  Tmux::WaitFor([&] { return test::ReadFile(raw).find("310 Datensatze") != std::string::npos; });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  std::string bytes = test::ReadFile(raw);
  EXPECT_NE(bytes.find("310 Datensatze nach Feld 3 sortiert"), std::string::npos) << bytes;
  std::size_t high = 0;
  for (char c : bytes) high += static_cast<unsigned char>(c) > 0x7F ? 1 : 0;
  EXPECT_EQ(high, 0u) << "bytes above 7Fh were sent";
}

// Stopped from outside, the program hands the keypad back to the shell;
// brought back with fg, it sets the application mode again and takes keys.
TEST(TerminalEnd, AStopAndFgSetTheKeypadModeAgain) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux or bash is not installed";
  test::TempDir dir;
  Tmux tmux(dir, 25, "LANG=C.UTF-8");
  // The program's own process id, as other tests run the program too.
  const std::string pidFile = dir.File("pid");
  tmux.Type("cd " + tmux.Data() + " && sh -c \"echo \\$\\$ >" + pidFile + " && exec " + test::ProgramBinary() +
            " RESTOREINDEX\"");
  ASSERT_TRUE(Tmux::WaitFor([&] { return tmux.Capture().find("ADRESSEN.DTA") != std::string::npos; }))
      << tmux.Capture();
  EXPECT_EQ(tmux.Flag("keypad_flag"), "1");
  std::string pid = test::ReadFile(pidFile);
  while (!pid.empty() && pid.back() == '\n') pid.pop_back();
  ASSERT_FALSE(pid.empty());
  test::Shell("kill -TSTP " + pid);
  ASSERT_TRUE(Tmux::WaitFor([&] { return tmux.Capture().find("Stopped") != std::string::npos; })) << tmux.Capture();
  EXPECT_EQ(tmux.Flag("keypad_flag"), "0");
  tmux.Type("fg");
  ASSERT_TRUE(Tmux::WaitFor([&] { return tmux.Flag("keypad_flag") == "1"; })) << tmux.Capture();
  ASSERT_TRUE(Tmux::WaitFor([&] { return FirstLine(tmux.Capture()).find(" 20") != std::string::npos; }))
      << tmux.Capture();
  tmux.Send("Enter");
  // The end: the process is gone (a shell would go on at the stop already).
  const pid_t process = static_cast<pid_t>(std::stol(pid));
  ASSERT_TRUE(Tmux::WaitFor([&] { return ::kill(process, 0) != 0; })) << tmux.Capture();
  EXPECT_EQ(tmux.Flag("keypad_flag"), "0") << "handed back at the end";
}

}  // namespace
}  // namespace kalvost
