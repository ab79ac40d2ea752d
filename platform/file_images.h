// File images: the whole of a file read into memory through a descriptor
// opened for reading only, for a job that looks at every byte of a file
// and changes none (CHECK). Reads never change a file, not even its times
// (only its access time may move, as for any reader).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kalvost::host {

// Reads the file a DOS name finds (see ResolveExisting), at most `limit`
// bytes of it; `size` gets its whole size. 0, or kFileNotFound,
// kPathNotFound, kAccessDenied (also for a directory or a device: only a
// regular file is read), kAmbiguousName, kReadError.
int ReadFileImage(std::string_view dosName, std::vector<uint8_t>& bytes, int64_t& size, int64_t limit);

}  // namespace kalvost::host
