// Directory search: find-first and find-next over the files of a
// directory, by DOS wildcards and search attributes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

// Search attributes as DOS has them.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrArchive = 0x20;

struct FindState {
  std::vector<std::string> names;  // CP437 names, in name order
  std::size_t next = 0;
};

// Find-first: the regular files of the pattern's directory whose names
// match its last part. In a listing (a last part with wildcards) names
// starting with "." are hidden and match only when kAttrHidden is asked
// for, and the temporary files of safe creation never match; directories
// never match. A last part without wildcards is looked up as
// ResolveExisting looks it up, so a file named only by an extension
// (".MSK") is found like any other. 0 found
// (name set), kNoMoreFiles nothing matches, kPathNotFound the directory is
// missing, kAccessDenied it cannot be read or searched, kAmbiguousName,
// kFileNotFound for an empty pattern.
int FindFirst(std::string_view pattern, uint8_t attributes, FindState& state, std::string& name);
// Find-next: 0 and the next name, or kNoMoreFiles.
int FindNext(FindState& state, std::string& name);

}  // namespace kalvost::host
