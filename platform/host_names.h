// Names: how a DOS name finds its file or directory on the host.
//
// Names are CP437 texts as the user typed them or as the database stores
// them, of any length. Both "/" and "\" separate directories. A name that
// exists is found whatever the case of each of its parts (see
// ResolveExisting for which entry is taken when several differ only in
// case); creating a file whose name matches an existing one that way
// replaces that file, so no second name differing only in case appears.
#pragma once

#include <string>
#include <string_view>

namespace kalvost::host {

// The host form of a name: "\" becomes "/", CP437 becomes UTF-8. No lookup.
std::string ToHostPath(std::string_view dosName);

// The existing file or directory that a name means. Each part of the path
// is looked up in its directory: the entry of exactly that name; else the
// one entry that equals it but for case; of several such entries, the one
// whose case pattern is the part's (see CasePattern). A part that fits
// several entries and none of them by its pattern is ambiguous.
//
// Entries that differ only in case ("ADR.DTA" beside "adr.dta") mean that
// the directory holds two sets of files of that base name (the last part up
// to its first "."). Names of such a base are then found only in their own
// case pattern: with ADR.* and adr.* side by side, "adr.msk" never finds
// "ADR.MSK" when "adr.msk" is missing, so one set is never taken for the
// other.
//
// 0, or kFileNotFound (last part missing), kPathNotFound (a directory part
// missing), kAccessDenied (a directory cannot be searched), kAmbiguousName.
int ResolveExisting(std::string_view dosName, std::string& hostPath);

// The host path under which a file of that name is created: the existing
// entry that the name finds as above, otherwise the name as given in its
// (resolved) directory. 0 or kPathNotFound, kAccessDenied, kAmbiguousName,
// kFileNotFound (empty name).
int ResolveForCreate(std::string_view dosName, std::string& hostPath);

// The case pattern of a name: for each of its parts between dots, whether
// its letters are all upper case, all lower case, mixed, or absent. "ADR.DTA"
// and "KUNDEN.1ID" share one, "adr.dta" has another, "Adr.dta" a third.
std::string CasePattern(std::string_view hostName);

// Case-insensitive DOS wildcard match ("*" any run, "?" one character). A
// name without a "." matches as if it ended in one, so "*.*" matches every
// name and "*." the names without an extension.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kalvost::host
