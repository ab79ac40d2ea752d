#include "platform/journal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "platform/directory_sets.h"
#include "platform/dos_path.h"
#include "platform/file_batches.h"
#include "platform/file_ops.h"
#include "platform/file_results.h"
#include "platform/host_names.h"
#include "platform/program_end.h"
#include "platform/text_files.h"

namespace kalvost::host {

namespace {

constexpr std::string_view kHeader = "KALVOST-JOURNAL 1";

// Fields are separated by tabs; a control character, DEL and "%" are
// written as "%XX", so a name is one field whatever it holds (and a name
// with spaces stays readable as it is). An empty field is "=".
std::string Escape(std::string_view text) {
  if (text.empty()) return "=";
  if (text == "=") return "%3D";
  return JournalForm(text);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view field, std::string& out) {
  out.clear();
  if (field == "=") return true;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    if (i + 2 >= field.size()) return false;
    int hi = HexValue(field[i + 1]), lo = HexValue(field[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

bool ParseNumber(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool IsStepKind(char c) { return c == 'P' || c == 'R' || c == 'M' || c == 'D' || c == 'W' || c == 'T'; }

bool ParseStep(const std::vector<std::string_view>& f, Journal& journal) {
  // STEP phase kind from to offset bytes
  int64_t phase = 0, offset = 0;
  if (f.size() != 7 || !ParseNumber(f[1], phase) || f[2].size() != 1 || !IsStepKind(f[2][0]) ||
      !ParseNumber(f[5], offset) || phase > 16)
    return false;
  JournalStep step;
  step.kind = static_cast<StepKind>(f[2][0]);
  step.offset = offset;
  if (!Unescape(f[3], step.from) || !Unescape(f[4], step.to) || !Unescape(f[6], step.bytes)) return false;
  if (journal.phases.size() <= static_cast<std::size_t>(phase)) journal.phases.resize(static_cast<std::size_t>(phase) + 1);
  journal.phases[static_cast<std::size_t>(phase)].push_back(std::move(step));
  return true;
}

// Whether a host path is there (as itself, a link not followed).
bool HostPathThere(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The names of the data set's directory, read once for a phase: a phase
// may move thousands of text files, and most names asked for (the new ones)
// are not there.
struct PhaseNames {
  DirectoryNames names;
  bool read = false;
  bool MayBeThere(std::string_view name) const { return !read || MayExist(names, name); }
};

// directorySynced: a replace was made, and the directory of its target
// synced after it.
int Take(const JournalStep& step, PhaseNames& dir, bool& directorySynced) {
  directorySynced = false;
  std::string found;
  switch (step.kind) {
    case StepKind::kPlace: {
      int code = PlaceStagedFile({step.from, step.to});
      // The hidden file is gone: placed before, if its name is there.
      if (code == fileerr::kFileNotFound && HostPathThere(step.to)) return fileerr::kOk;
      return code;
    }
    case StepKind::kReplace:
    case StepKind::kMove: {
      if (!dir.MayBeThere(step.from)) return fileerr::kOk;
      int code = ResolveExisting(step.from, found);
      if (code == fileerr::kFileNotFound) return fileerr::kOk;
      if (code != fileerr::kOk) return code;
      if (step.kind == StepKind::kReplace) {
        code = ReplaceFile(step.from, step.to);
        directorySynced = code == fileerr::kOk;
        return code;
      }
      return dir.read ? RenameFileIn(dir.names, step.from, step.to) : RenameFile(step.from, step.to);
    }
    case StepKind::kDelete: {
      if (!dir.MayBeThere(step.from)) return fileerr::kOk;
      int code = dir.read ? DeleteFileIn(dir.names, step.from) : DeleteFile(step.from);
      return code == fileerr::kFileNotFound ? fileerr::kOk : code;
    }
    case StepKind::kTruncate:
      return TruncateFile(step.from, step.offset);
    case StepKind::kPatch:
      break;  // taken together with its neighbours (RunPhase)
  }
  return fileerr::kOk;
}

// The steps of one phase; patches of one file that follow each other are
// written with one open. Every file written is synced, then the directory.
int RunPhase(const std::vector<JournalStep>& steps, std::string_view dataName) {
  std::set<std::string> written;
  PhaseNames dir;
  dir.read = steps.size() > 8 && ReadDirectoryNames(dataName, dir.names) == fileerr::kOk;
  // The last step put a file in place under the data file's name and synced
  // its directory: nothing in the directory changed since.
  bool dataDirectorySynced = false;
  for (std::size_t i = 0; i < steps.size();) {
    const JournalStep& step = steps[i];
    dataDirectorySynced = false;
    if (step.kind != StepKind::kPatch) {
      bool synced = false;
      int code = Take(step, dir, synced);
      if (code != fileerr::kOk) return code;
      dataDirectorySynced = synced && step.to == dataName;
      if (step.kind == StepKind::kTruncate) written.insert(step.from);
      ++i;
      continue;
    }
    std::vector<FilePatch> patches;
    for (; i < steps.size() && steps[i].kind == StepKind::kPatch && steps[i].from == step.from; ++i)
      patches.push_back({steps[i].offset, steps[i].bytes});
    int code = PatchFile(step.from, patches);
    if (code != fileerr::kOk) return code;
    written.insert(step.from);
  }
  for (const std::string& name : written) {
    int code = SyncFile(name);
    if (code != fileerr::kOk) return code;
  }
  if (written.empty() && dataDirectorySynced) return fileerr::kOk;
  std::string directory(PathDirectory(dataName));
  return SyncFile(directory.empty() ? "." : directory);
}

}  // namespace

std::string JournalName(std::string_view dataName) {
  return std::string(PathDirectory(dataName)) + "." + std::string(PathLastPart(dataName)) + ".kalvost-journal";
}

int ReadJournal(std::string_view dataName, Journal& journal) {
  journal = Journal{};
  TextFile file;
  int code = OpenTextFile(file, JournalName(dataName));
  if (code != fileerr::kOk) return code == fileerr::kPathNotFound ? fileerr::kFileNotFound : code;
  bool ended = false, headed = false;
  try {
    while (!TextEof(file) && !ended) {
      std::string line = ReadTextLine(file);
      if (!headed) {
        if (line != kHeader) break;
        headed = true;
        continue;
      }
      std::vector<std::string_view> f = Fields(line);
      std::string value;
      int64_t number = 0;
      if (f[0] == "END" && f.size() == 1) {
        ended = true;
      } else if (f[0] == "KIND" && f.size() == 2 && (f[1] == "R" || f[1] == "U")) {
        journal.kind = static_cast<JournalKind>(f[1][0]);
      } else if (f[0] == "JOB" && f.size() == 2 && Unescape(f[1], value)) {
        journal.job = value;
      } else if (f[0] == "DATA" && f.size() == 2 && Unescape(f[1], value)) {
        journal.data = value;
      } else if (f[0] == "REBUILD" && f.size() == 2 && (f[1] == "0" || f[1] == "1")) {
        journal.rebuildIndexes = f[1] == "1";
      } else if (f[0] == "PHASE" && f.size() == 2 && ParseNumber(f[1], number) && number <= 16) {
        journal.phase = static_cast<int>(number);
      } else if (f[0] != "STEP" || !ParseStep(f, journal)) {
        break;
      }
    }
    CloseTextFile(file);
  } catch (const RunError& error) {
    return error.code;
  }
  if (!ended) return fileerr::kReadError;
  // The data name is the one asked for: the journal may have been written
  // under another spelling of it.
  journal.data = std::string(dataName);
  return fileerr::kOk;
}

int WriteJournal(const Journal& journal) {
  TextFile file;
  int code = CreateTextFile(file, JournalName(journal.data));
  if (code != fileerr::kOk) return code;
  try {
    WriteTextLine(file, kHeader);
    WriteTextLine(file, std::string("KIND\t") + static_cast<char>(journal.kind));
    WriteTextLine(file, "JOB\t" + Escape(journal.job));
    WriteTextLine(file, "DATA\t" + Escape(journal.data));
    WriteTextLine(file, std::string("REBUILD\t") + (journal.rebuildIndexes ? "1" : "0"));
    WriteTextLine(file, "PHASE\t" + std::to_string(journal.phase));
    for (std::size_t p = 0; p < journal.phases.size(); ++p) {
      for (const JournalStep& s : journal.phases[p]) {
        WriteTextLine(file, "STEP\t" + std::to_string(p) + "\t" + static_cast<char>(s.kind) + "\t" + Escape(s.from) +
                                "\t" + Escape(s.to) + "\t" + std::to_string(s.offset) + "\t" + Escape(s.bytes));
      }
    }
    WriteTextLine(file, "END");
    CloseTextFile(file);
  } catch (const RunError& error) {
    return error.code;
  }
  return fileerr::kOk;
}

int RunJournal(Journal& journal) {
  const int first = journal.phase;
  for (int p = first; p < static_cast<int>(journal.phases.size()); ++p) {
    if (p != first) {
      journal.phase = p;
      int code = WriteJournal(journal);
      if (code != fileerr::kOk) return code;
    }
    // The phase is on the disk before the journal says the next one.
    int code = RunPhase(journal.phases[static_cast<std::size_t>(p)], journal.data);
    if (code != fileerr::kOk) return code;
  }
  // An index rebuild still to come keeps the journal: its caller removes it.
  return journal.rebuildIndexes ? fileerr::kOk : RemoveJournal(journal.data);
}

int RemoveJournal(std::string_view dataName) {
  int code = DeleteFile(JournalName(dataName));
  if (code == fileerr::kFileNotFound) return fileerr::kOk;
  if (code != fileerr::kOk) return code;
  std::string directory(PathDirectory(dataName));
  return SyncFile(directory.empty() ? "." : directory);
}

void DiscardStagedFiles(const Journal& journal) {
  for (const std::vector<JournalStep>& phase : journal.phases)
    for (const JournalStep& step : phase)
      if (step.kind == StepKind::kPlace) (void)::unlink(step.from.c_str());
}

void AddPlaceSteps(std::vector<JournalStep>& phase, const std::vector<StagedFile>& staged) {
  for (const StagedFile& file : staged) {
    JournalStep step;
    step.kind = StepKind::kPlace;
    step.from = file.temp;
    step.to = file.path;
    phase.push_back(std::move(step));
  }
}

}  // namespace kalvost::host
