// The journal of a job: the last steps that switch a data set from its old
// files to its new ones, written down before any of them is taken, so that
// a run stopped among them (killed, a power cut, a failing disk) is finished
// by the next run instead of leaving a mix of old and new.
//
// A job builds everything new first: new files are written and synced under
// hidden names (StageFileBatch), nothing the user sees has changed. Then it
// writes the journal, and only then takes the steps: staged files take their
// names, existing files are renamed or deleted, a few bytes (the text links
// of records) are written into existing files. The steps come in phases:
// every step of a phase is taken, and the files synced, before the journal
// says the next phase. Each step can be taken again and again and gives the
// same result, so a phase is simply run again from its start:
//   kPlace   a staged file takes its name (replacing what is there); done
//            once the hidden file is gone
//   kReplace an existing file takes the place of another (ReplaceFile, which
//            follows a link); done once it is gone
//   kMove    an existing file is renamed to a name that is free; done once
//            it is gone
//   kDelete  a file is removed; done once it is gone
//   kPatch   bytes written at an offset of an existing file
//   kTruncate an existing file cut to (or made) a length
// The journal is removed when every phase is done (with an index rebuild
// to come, by its caller once that is done).
//
// A journal of kind kUndo lists what a stopped job made of a new data set
// that was never finished: the next run removes those files (kDelete steps).
//
// Journal file: "." + the data file's last path part + ".kalvost-journal"
// in its directory (hidden); a text file of CR LF lines, written safely (a
// stopped write leaves the old journal or the new one).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_batches.h"

namespace kalvost::host {

enum class StepKind : char { kPlace = 'P', kReplace = 'R', kMove = 'M', kDelete = 'D', kPatch = 'W', kTruncate = 'T' };

struct JournalStep {
  StepKind kind = StepKind::kDelete;
  std::string from;  // kPlace: the hidden file (host path); else a DOS name
  std::string to;    // kPlace: host path; kReplace, kMove: DOS name
  int64_t offset = 0;  // kPatch; kTruncate: the length
  std::string bytes;   // kPatch
};

enum class JournalKind : char { kRedo = 'R', kUndo = 'U' };

struct Journal {
  JournalKind kind = JournalKind::kRedo;
  std::string job;   // the keyword of the job that wrote it
  std::string data;  // the data file (DOS name)
  bool rebuildIndexes = false;  // the indexes are rebuilt after the steps
  std::vector<std::vector<JournalStep>> phases;
  int phase = 0;  // the first phase not known to be complete
};

// The journal's name for a data file.
std::string JournalName(std::string_view dataName);
// 0, or kFileNotFound when the data file has no journal, or the code of the
// failure; a journal that cannot be read as one is kReadError.
int ReadJournal(std::string_view dataName, Journal& journal);
// Writes the journal (safely, synced).
int WriteJournal(const Journal& journal);
// Takes the steps from journal.phase on, phase by phase (the journal says
// each new phase before its steps), then removes the journal unless it asks
// for an index rebuild. 0, or the code of the first step that failed: the
// journal stays for the next run.
int RunJournal(Journal& journal);
// Removes the journal of a data file (0 when there is none).
int RemoveJournal(std::string_view dataName);

// Removes the staged files of the journal's kPlace steps: a journal that
// could not be written leaves nothing that it would have put in place.
void DiscardStagedFiles(const Journal& journal);
// Staged files as kPlace steps.
void AddPlaceSteps(std::vector<JournalStep>& phase, const std::vector<StagedFile>& staged);

}  // namespace kalvost::host
