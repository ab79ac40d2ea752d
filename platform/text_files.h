// Text files: buffered files of CP437 lines, read and written whole from
// the start, and created safely (see safe_create.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvost::host {

// A buffered text file of CP437 lines. Reading takes CR LF, LF or CR as a
// line end and stops at Ctrl-Z; writing ends every line in CR LF. Read and
// write failures are run-time errors (they throw RunError); opening and
// creating report codes. A created file is put in place only by
// CloseTextFile; one destroyed before is removed.
struct TextFile {
  int fd = -1;
  bool writing = false;
  bool ended = false;        // reading: the end (or a Ctrl-Z) was reached
  std::string buffer;
  std::size_t readPos = 0;
  std::string hostPath;
  std::string tempPath;      // writing: the file written to until the close
  int64_t written = 0;        // writing: bytes handed to the file so far

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  TextFile(TextFile&& other) noexcept;
  TextFile& operator=(TextFile&& other) noexcept;
  ~TextFile();
};

// For reading; a directory, FIFO, device or socket gives kAccessDenied.
int OpenTextFile(TextFile& file, std::string_view name);
// For a reader to which a file that cannot be opened is a file that is not
// there: true when it opened. A disk fault on the way is no absent file:
// it is a run-time error, so that nothing is made from a file that could
// not be read.
bool OpenTextFileIfThere(TextFile& file, std::string_view name);
// For writing to standard output (an export to "-"): no file is made,
// the lines go out as they are flushed; a failed write (a pipe closed
// early) is a run-time error as for a file.
int CreateStandardOutput(TextFile& file);
// Standard input copied into an anonymous file that goes when the program
// ends, however it ends; `name` is a name OpenTextFile reads it by
// (standard input can be read only once, and the import reads its file
// more than once).
int SpoolStandardInput(std::string& name);
// For writing: a new file that replaces the existing one when it is closed,
// with the rules and codes of CreateBlockFile (block_files.h; a directory
// gives kAccessDenied).
int CreateTextFile(TextFile& file, std::string_view name);
bool TextFileOpen(const TextFile& file);
// True when no line is left.
bool TextEof(TextFile& file);
// The next line without its line end; empty at the end.
std::string ReadTextLine(TextFile& file);
// The same, keeping only the first `keep` characters of the line: the rest
// of it is read and dropped, so a line of any length, or a file without
// line ends, costs no more memory than the part that is kept.
std::string ReadTextLine(TextFile& file, std::size_t keep);
// The rest of a file open for reading, every byte as it is: line ends and
// a Ctrl-Z are kept (a reader of another format than lines cuts it itself).
std::string ReadRestOfText(TextFile& file);
void WriteText(TextFile& file, std::string_view text);
void WriteTextLine(TextFile& file, std::string_view line);  // text + CR LF
// Flushes and closes, and puts a created file in place; a failure is a
// run-time error, and the created file is then removed.
void CloseTextFile(TextFile& file);

}  // namespace kalvost::host
