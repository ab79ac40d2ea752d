// The file picker: a sorted listing of the files of one directory that
// match a pattern, in the list box, with an edit line under it. A typed path
// that names no acceptable file becomes the next listing, which is how the
// user moves around the disk.
#pragma once

#include <string_view>

namespace kalvost {

// Uses console.preselectedName and console.defaultExtension; fills
// console.pickedPath (empty after Esc).
void PickFile(int message);
void SetCurrentFile(std::string_view path);
void CollectFileNames(std::string_view pattern);
void SortFileNames(int lo, int hi);
void ListMatchingFiles(std::string_view pattern);

}  // namespace kalvost
