// Record files: fixed-length records, record 0 a header, deleted records
// on a free list chained through the records themselves.
//
// File layout (little-endian; record n starts at byte n * record size):
//   record 0, bytes 0-1  firstFree     first record on the free list, -1 none
//             bytes 2-3  freeCount     records on the free list
//             bytes 4-5  rootPage      root page of an index file, else carried
//             bytes 6-7  storedLength  records in the file (header included)
//                                      as written at the last close
//             bytes 8-   unused; zero in a new file, never read
//   record 1..           a record in use (first word 0) or a free record
//                        (first word: the next free record, -1 at the end)
//
// A file whose size is not a whole number of records (a Ctrl-Z that an old
// copy tool put after the last record, a record cut off by a full disk)
// counts only its whole records; an append writes over the rest.
//
// Every file operation is checked: a failure ends the program through the
// storage error exit ("Missing File: " name, or "Databank Error: [code] "
// and the name of the file concerned on row 23), except the soft failures
// of create (241) and open (1), which only clear storageOk.
//
// The free list is checked only when a record is taken off it: jobs that
// walk the records by their status word work on a file whose free count or
// chain is wrong, and only a job that allocates refuses it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/block_files.h"
#include "platform/dos_string.h"
#include "platform/file_results.h"

namespace kalvost {

// The code of the storage error exit for a file whose structure is damaged
// (a header, free list, page or record number that cannot be right).
constexpr int kDamagedStructure = 190;
// The code for a file that cannot take another record: record numbers are
// 16-bit, so a file holds at most 32767 records, header included (and an
// index at most five levels). Like a full disk, it is a write error.
constexpr int kRecordFileFull = host::fileerr::kWriteError;
constexpr int kMaxRecords = 32767;

struct RecordFile {
  host::BlockFile file;
  FileName name;  // as given to create or open; the error exit shows it
  int16_t firstFree = -1;
  int16_t freeCount = 0;
  int16_t rootPage = 0;
  int16_t storedLength = 0;
  int16_t fileLength = 0;  // records in the file, header included
  int recordSize = 0;
  // This descriptor's copy of record 0; bytes 8 onwards are written back as
  // they were read, so a close changes only the four header words.
  std::vector<uint8_t> header;
  // Set when damage was found: nothing more is written to this file.
  bool damaged = false;
  // The file holds an index's pages: damage found in it is mended by
  // rebuilding the index, and the error exit says so.
  bool indexPages = false;
  // Bytes after the last whole record were found at the open.
  bool partialTail = false;
  // The free list has been walked once and found sound (see AllocateRecord).
  bool freeListChecked = false;
  // Opened for reading only: every write is refused (access denied) and the
  // close leaves the header as it was.
  bool readOnly = false;
  // Something was written through this descriptor since it was opened.
  bool written = false;
};

// Returns on code 0 (leaving currentAttr at titleAttr); any other code ends
// the program through the storage error exit, naming the file last opened.
void CheckStorageResult(int code);
// The same for an operation on f: the exit names f.
void CheckFileResult(const RecordFile& f, int code);
// Row 23: "Missing File: " and the name for code 2, otherwise
// "Databank Error: [code] " and the name, cut to fit from column 3; a
// non-empty advice goes on row 24.
[[noreturn]] void StorageErrorExit(int code, std::string_view name, std::string_view advice = {});
[[noreturn]] void StorageErrorExit(int code);
// Marks the file damaged and ends the program with kDamagedStructure; for
// an index file row 24 says to rebuild the indexes.
[[noreturn]] void ReportDamage(RecordFile& file);
// The same for a wrong free count or chain: row 24 says that the in-place
// sort writes the file anew without free records.
[[noreturn]] void ReportFreeListDamage(RecordFile& file);

// A created file is written under a hidden name and takes its own at the
// close (see platform/safe_create.h); the error exit removes one not yet closed.
void CreateRecordFile(RecordFile& f, std::string_view name, int recordSize);
// Opens for reading and writing, or, for a job that only reads the file
// (an export, the source of a sort, the data file of an index rebuild),
// for reading only: that works on files the user may not write and never
// changes a byte of them.
void OpenRecordFile(RecordFile& f, std::string_view name, int recordSize,
                    host::Access access = host::Access::kReadWrite);
// Writes the header (not for a file opened for reading only) and closes.
void CloseRecordFile(RecordFile& f);
// The same for a file that no one writes to but through f: when f has
// written nothing since the open and the header words are what it read, the
// header, which the file holds already, is not written again, so a sync of
// the file after the close finds nothing to do.
void CloseRecordFileIfUnchanged(RecordFile& f);
void ReadRecord(RecordFile& f, int16_t recordNo, void* buffer);
// The record's 256 bytes without a copy, failing as ReadRecord does. The
// bytes stay good until the next call on f.
const char* ViewRecord(RecordFile& f, int16_t recordNo);
void WriteRecord(RecordFile& f, int16_t recordNo, const void* buffer);
// Writes count whole records from first on, in one go.
void WriteRecords(RecordFile& f, int16_t first, int count, const void* buffer);
// The number for a new record: the free list first, else the end. The
// first allocation checks the header's free words and walks the whole list
// once, so that a link out of the file or a loop is found before any record
// is handed out twice. A record taken off the list is taken in the file's
// header at once: the header is written before the caller writes the
// record, so a crash in between costs that one free record and leaves a
// list that is still sound.
void AllocateRecord(RecordFile& f, int16_t& recordNo);
// AllocateRecord and WriteRecord. When the write fails, a new record at the
// end is cut off again (the file ends at its last whole record) and a free
// record gets its old bytes back, before the error exit.
void AppendRecord(RecordFile& f, int16_t& recordNo, const void* buffer);
int16_t RecordFileLength(const RecordFile& f);
int16_t LiveRecordCount(const RecordFile& f);

}  // namespace kalvost
