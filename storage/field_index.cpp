// The by-field index layer: the indexes of the current data file addressed
// by field number. Field numbers outside 1-20 are ignored everywhere.
#include <string>

#include "platform/dos_path.h"
#include "run/shell_state.h"
#include "storage/btree.h"
#include "storage/index_file.h"
#include "storage/storage_state.h"

namespace kalvost {

namespace {

constexpr int kFieldCount = 20;

bool IsField(int n) { return n >= 1 && n <= kFieldCount; }

IndexFile& FieldIndex(int n) { return storage.fieldIndex[static_cast<std::size_t>(n)]; }

}  // namespace

// The data file's base name (its last part up to the first ".") and the
// index extension with the field number inserted after its dot, kept to
// four characters, in the data file name's case: ADR.DTA gives ADR.7ID for
// field 7 and ADR.15I for field 15, adr.dta gives adr.7id.
std::string IndexNameOf(std::string_view dataName, int n) {
  std::string extension(ext::kIndex);
  extension.insert(1, std::to_string(n));
  extension.resize(4);
  return SiblingName(dataName, extension);
}

void BuildIndexName(int n) {
  if (!IsField(n)) return;
  storage.fieldIndexName[static_cast<std::size_t>(n)] = IndexNameOf(shell.dataName.view(), n);
}

void MakeFieldIndex(int n) {
  if (!IsField(n)) return;
  auto i = static_cast<std::size_t>(n);
  CreateIndex(FieldIndex(n), storage.fieldIndexName[i], storage.indexKeyLength[i]);
}

void OpenFieldIndex(int n, host::Access access) {
  if (!IsField(n)) return;
  auto i = static_cast<std::size_t>(n);
  OpenIndex(FieldIndex(n), storage.fieldIndexName[i], storage.indexKeyLength[i], access);
}

void CloseFieldIndex(int n) {
  if (IsField(n)) CloseIndex(FieldIndex(n));
}

void InsertFieldKey(int n, int16_t recordNo, std::string_view key) {
  if (IsField(n)) InsertKey(FieldIndex(n), recordNo, key);
}

void SeekFieldKey(int n, int16_t& recordNo, std::string_view key) {
  if (IsField(n)) SeekKey(FieldIndex(n), recordNo, key);
}

void NextFieldKey(int n, int16_t& recordNo) {
  if (!IsField(n)) return;
  static std::string key;  // not passed back; kept to reuse its storage
  NextKey(FieldIndex(n), recordNo, key);
}

void RewindFieldIndex(int n) {
  if (IsField(n)) RewindIndex(FieldIndex(n));
}

}  // namespace kalvost
