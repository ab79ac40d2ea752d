/*
 * Keeps what a check finds in one shared list, each finding worded on entry, and later builds its
 * output line from file, fault and mending job.
 */
#include "maintenance/check_findings.h"

namespace kalvost {

CheckState check;

void ResetCheckState() { check = CheckState{}; }

// The text is built and the name copied here, so the caller's views need only last for the call.
void AddFinding(std::string_view file, ResultText what, std::initializer_list<ResultArg> args, Mend mend) {
  check.findings.push_back({std::string(file), ResultTextOf(what, args), mend});
}

std::string_view MendKeyword(Mend mend) {
  switch (mend) {
    case Mend::kNothing: return {};
    case Mend::kRestoreIndex: return "RESTOREINDEX";
    case Mend::kSortInPlace: return "DATEISORTIEREN";
    case Mend::kToUnlimited: return "LIMITEDTOUNLIMITEDFILES";
    case Mend::kToLimited: return "UNLIMITEDTOLIMITEDFILES";
    case Mend::kModifyMask: return "MASKEMODIFIZIEREN";
  }
  // The switch has no default, so a compiler can warn about a new Mend without a keyword.
  return {};
}

std::string MendText(Mend mend) {
  // kNothing has an empty keyword, so it takes a text of its own.
  return mend == Mend::kNothing ? ResultTextOf(kCheckNoMend, {}) : ResultTextOf(kCheckMendBy, {MendKeyword(mend)});
}

std::string FindingLine(const Finding& f) { return f.file + ": " + f.what + " - " + MendText(f.mend); }

}  // namespace kalvost
