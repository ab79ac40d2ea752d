/*
 * Finds the installed sample files and copies them into a directory the user names. RunSampleCopy
 * checks the arguments, takes the source from SampleDirectory, looks for name clashes, and only
 * then makes the target and copies. Each failure goes through Fail and ends the copy at once.
 */
#include "shell/sample_copy.h"

#include <string>
#include <vector>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/file_copy.h"
#include "platform/host_info.h"
#include "run/result_line.h"

#ifndef KALVOST_DATADIR
#define KALVOST_DATADIR "/usr/share/kalvost"
#endif

namespace kalvost {

namespace {

constexpr const char* kSampleMask = "ADRESSEN.MSK";

void Fail(const std::string& text) {
  // RunCommand fills the keyword only after RunInformationOption has declined the arguments, so it
  // is set here.
  result.keyword = "--sample";
  ReportError(host::Utf8ToCp437(text), "");
}

}  // namespace

std::string SampleDirectory() {
  std::string program = host::ProgramPath();
  // "/opt/bin/kalvost" gives "/opt/bin/". Without a slash, npos + 1 wraps to 0 and dir is empty,
  // which makes the first two places relative.
  std::string dir = program.substr(0, program.rfind('/') + 1);
  const std::string places[] = {dir + "sample", dir + "../share/kalvost/sample",
                                std::string(KALVOST_DATADIR) + "/sample"};
  for (const std::string& place : places) {
    // A directory counts only when it holds the mask under exactly this name; the first such place
    // wins.
    for (const std::string& name : host::RegularFilesIn(place))
      if (name == kSampleMask) return place;
  }
  return {};
}

void RunSampleCopy(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1].empty()) {
    Fail("a directory is needed: kalvost --sample DIR");
    return;
  }
  if (args.size() > 2) {
    Fail("one directory only: kalvost --sample DIR");
    return;
  }
  // main turned the arguments into CP437; the paths here are built in UTF-8.
  const std::string target = host::Cp437ToUtf8(args[1]);
  const std::string source = SampleDirectory();
  if (source.empty()) {
    Fail("no sample database installed beside the program");
    return;
  }
  const std::vector<std::string> names = host::RegularFilesIn(source);
  // Every name looked at first: a copy either happens whole or not at all.
  for (const std::string& name : names) {
    if (host::NameTaken(target + "/" + name)) {
      Fail(target + "/" + name + ": exists; nothing copied (name an empty or new directory)");
      return;
    }
  }
  // Made after the name check, so a clash leaves no new directory behind.
  if (std::string problem = host::MakeDirectories(target); !problem.empty()) {
    Fail(problem);
    return;
  }
  for (const std::string& name : names) {
    if (std::string problem = host::CopyToNewFile(source + "/" + name, target + "/" + name); !problem.empty()) {
      Fail(problem);
      return;
    }
  }
  host::PrintPlainLine(host::Cp437ToTerminalText(host::Utf8ToCp437(
                           "The sample database (" + std::to_string(names.size()) + " files) is in " + target +
                           "; try: cd " + target + " && " + host::ProgramPath() + " RESTOREINDEX")),
                       false);
}

}  // namespace kalvost
