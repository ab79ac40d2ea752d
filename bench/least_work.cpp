// The least work a program must do to give a job's output: one read of
// each input file, the keys of every index sorted once (and, for a sort,
// the records sorted once by their field), and the job's output files of
// the same sizes written, synced and put in place as Kalvost puts its own
// (a new file: written under a hidden name, fsync, rename, the directory
// synced; the index files of a rebuild as one batch: all written, each
// synced, all renamed, the directory synced once; an appended data file:
// written in place, fsync). tools/compare_sqlite.py runs it as a process
// of its own, next to the jobs, as the floor that no program can go below.
//
// It knows nothing of B-trees, masks or the dialogue: the keys are sorted
// as pairs (upper-cased prefix, record number), the order of an index, and
// the bytes written are those sorted keys and records, repeated to the
// size of the file they stand for. What Kalvost does beyond this (the
// B-tree's pages, the screen, its journals) is its own cost.
//
//   kalvost_least_work --fields 30,20,5,25,6,60
//       (--data FILE | --text FILE) [--read FILE]...
//       [--index FIELD:KEYLENGTH]... [--sort FIELD]
//       [--lines] [--put NAME:SIZE]... [--in-place NAME:SIZE]...
//       [--batch NAME:SIZE]...
// --data reads a data file (256-byte records after a 256-byte header);
// --text reads an import file (lines of columns, each closed by ";") into
// such records; --lines forms an export line of every record.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE  // sync_file_range
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kRecordSize = 256;
constexpr std::size_t kTextOffset = 2;  // the record's status word comes first

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

std::string ReadWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(path);
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n <= 0) Fail(path);
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return data;
}

// The file mapped with its pages in place: a read that copies nothing and
// needs no fresh memory, the least a read of a whole file can cost.
std::string_view MapWhole(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) Fail(path);
  if (st.st_size == 0) {
    ::close(fd);
    return {};
  }
  void* at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (at == MAP_FAILED) Fail(path);
  ::close(fd);
  return {static_cast<const char*>(at), static_cast<std::size_t>(st.st_size)};
}

void SyncPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) Fail(path);
  ::close(fd);
}

// `size` bytes of `content`, repeated as often as it takes.
void WriteAll(int fd, const std::string& content, std::size_t size, const std::string& path) {
  static const std::string kFill(1, '\0');
  const std::string& source = content.empty() ? kFill : content;
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = std::min(size - done, source.size());
    ssize_t w = ::write(fd, source.data(), n);
    if (w <= 0) Fail(path);
    done += static_cast<std::size_t>(w);
  }
}

std::string Hidden(const std::string& name) { return "." + name + ".least.tmp"; }

int CreateHidden(const std::string& name) {
  int fd = ::open(Hidden(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(name);
  return fd;
}

struct Output {
  std::string name;
  std::size_t size;
};

Output ParseOutput(const std::string& arg) {
  std::size_t colon = arg.rfind(':');
  if (colon == std::string::npos) Fail("NAME:SIZE expected: " + arg);
  return {arg.substr(0, colon), std::stoul(arg.substr(colon + 1))};
}

struct Field {
  std::size_t offset, length;
};

// An index entry: the key (at most 14 characters) and the record number,
// packed big-endian into two words, so that one comparison of integers
// gives the order of key, then record number.
struct Entry {
  uint64_t high, low;
  bool operator<(const Entry& o) const { return high != o.high ? high < o.high : low < o.low; }
};

unsigned char UpCase(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

std::vector<Entry> SortedKeys(std::string_view records, std::size_t count, Field f, std::size_t keyLength) {
  std::vector<Entry> entries;
  entries.reserve(count);
  for (std::size_t r = 0; r < count; ++r) {
    const char* text = records.data() + r * kRecordSize + kTextOffset + f.offset;
    unsigned char key[16] = {};
    std::size_t n = std::min(keyLength, f.length);
    for (std::size_t i = 0; i < n && text[i] != '\0'; ++i) key[i] = UpCase(static_cast<unsigned char>(text[i]));
    if (key[0] == 0) continue;  // an empty field has no key
    key[14] = static_cast<unsigned char>((r + 1) >> 8);
    key[15] = static_cast<unsigned char>(r + 1);
    Entry e{0, 0};
    for (int i = 0; i < 8; ++i) e.high = e.high << 8 | key[i];
    for (int i = 8; i < 16; ++i) e.low = e.low << 8 | key[i];
    entries.push_back(e);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The records in the order of field f, letters a to z folded, each key
// whole: the order of the sort.
std::string SortedRecords(std::string_view records, std::size_t count, Field f) {
  std::string keys(count * f.length, '\0');
  for (std::size_t r = 0; r < count; ++r) {
    const char* text = records.data() + r * kRecordSize + kTextOffset + f.offset;
    for (std::size_t i = 0; i < f.length; ++i)
      keys[r * f.length + i] = static_cast<char>(UpCase(static_cast<unsigned char>(text[i])));
  }
  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::memcmp(keys.data() + a * f.length, keys.data() + b * f.length, f.length) < 0;
  });
  std::string out;
  out.reserve(count * kRecordSize);
  for (uint32_t r : order) out.append(records, r * kRecordSize, kRecordSize);
  return out;
}

// Import lines (columns closed by ";") into records, column k into field k.
std::string RecordsOfText(std::string_view text, const std::vector<Field>& fields) {
  std::string records(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n') + 1) * kRecordSize, '\0');
  std::size_t at = 0, count = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::size_t stop = end > at && text[end - 1] == '\r' ? end - 1 : end;
    char* record = records.data() + count++ * kRecordSize;
    std::size_t column = at;
    for (const Field& f : fields) {
      if (column >= stop) break;
      std::size_t semi = text.find(';', column);
      if (semi == std::string_view::npos || semi > stop) semi = stop;
      std::memcpy(record + kTextOffset + f.offset, text.data() + column, std::min(semi - column, f.length));
      column = semi + 1;
    }
    at = end + 1;
  }
  records.resize(count * kRecordSize);
  return records;
}

// The export line of every record: the fields cut at their first NUL, each
// closed by ";".
std::string Lines(std::string_view records, std::size_t count, const std::vector<Field>& fields) {
  std::string out;
  out.reserve(count * 80);
  for (std::size_t r = 0; r < count; ++r)
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const char* text = records.data() + r * kRecordSize + kTextOffset + fields[k].offset;
      out.append(text, strnlen(text, fields[k].length));
      out += k + 1 < fields.size() ? ";" : ";\r\n";
    }
  return out;
}

std::string Bytes(const std::vector<Entry>& entries) {
  std::string out(entries.size() * sizeof(Entry), '\0');
  if (!entries.empty()) std::memcpy(out.data(), entries.data(), out.size());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Field> fields;
  std::string data, text;
  std::vector<std::string> reads;
  std::vector<std::pair<std::size_t, std::size_t>> indexes;  // field (from 1), key length
  std::size_t sortField = 0;
  bool lines = false;
  std::vector<Output> put, inPlace, batch;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) Fail(a + " needs a value");
      return argv[++i];
    };
    if (a == "--fields") {
      std::string list = next();
      std::size_t offset = 0;
      for (std::size_t at = 0; at < list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        std::size_t length = std::stoul(list.substr(at, comma - at));
        fields.push_back({offset, length});
        offset += length;
        at = comma + 1;
      }
    } else if (a == "--data") {
      data = next();
    } else if (a == "--text") {
      text = next();
    } else if (a == "--read") {
      reads.push_back(next());
    } else if (a == "--index") {
      std::string v = next();
      std::size_t colon = v.find(':');
      indexes.emplace_back(std::stoul(v.substr(0, colon)), std::stoul(v.substr(colon + 1)));
    } else if (a == "--sort") {
      sortField = std::stoul(next());
    } else if (a == "--lines") {
      lines = true;
    } else if (a == "--put") {
      put.push_back(ParseOutput(next()));
    } else if (a == "--in-place") {
      inPlace.push_back(ParseOutput(next()));
    } else if (a == "--batch") {
      batch.push_back(ParseOutput(next()));
    } else {
      Fail("unknown argument " + a);
    }
  }
  for (auto& [field, keyLength] : indexes)
    if (field < 1 || field > fields.size() || keyLength > 14) Fail("--index out of range");
  if (sortField > fields.size()) Fail("--sort out of range");

  // One read of every input.
  std::string made;  // records that the job makes (an import, a sort)
  std::string_view records;
  if (!data.empty()) {
    std::string_view file = MapWhole(data);
    records = file.substr(std::min(kRecordSize, file.size()));
  }
  if (!text.empty()) records = made = RecordsOfText(MapWhole(text), fields);
  std::size_t bytesRead = 0;
  for (const std::string& path : reads) bytesRead += ReadWhole(path).size();
  const std::size_t count = records.size() / kRecordSize;

  // The sort, then the keys of every index once, the indexes side by side
  // (one thread each), as Kalvost builds them.
  if (sortField > 0) records = made = SortedRecords(records, count, fields[sortField - 1]);
  std::vector<std::string> indexBytes(indexes.size());
  {
    std::vector<std::thread> builds;
    for (std::size_t i = 0; i < indexes.size(); ++i)
      builds.emplace_back([&, i] {
        auto [field, keyLength] = indexes[i];
        indexBytes[i] = Bytes(SortedKeys(records, count, fields[field - 1], keyLength));
      });
    for (std::thread& t : builds) t.join();
  }
  const std::string exported = lines ? Lines(records, count, fields) : std::string();

  // The outputs, in the order Kalvost writes them: the data or export file
  // first, the index files last.
  std::size_t nextIndex = 0;
  auto contentOf = [&](bool index) -> const std::string& {
    if (index && nextIndex < indexBytes.size()) return indexBytes[nextIndex++];
    return lines ? exported : made;
  };
  for (const Output& o : inPlace) {
    int fd = ::open(o.name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail(o.name);
    WriteAll(fd, contentOf(false), o.size, o.name);
    if (::fsync(fd) != 0) Fail(o.name);
    ::close(fd);
  }
  for (const Output& o : put) {
    int fd = CreateHidden(o.name);
    WriteAll(fd, contentOf(false), o.size, o.name);
    if (::fsync(fd) != 0) Fail(o.name);
    ::close(fd);
    if (::rename(Hidden(o.name).c_str(), o.name.c_str()) != 0) Fail(o.name);
    SyncPath(".");
  }
  for (const Output& o : batch) {
    int fd = CreateHidden(o.name);
    WriteAll(fd, contentOf(true), o.size, o.name);
    // The disk may start on it while the others are written, as Kalvost lets it.
    (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    ::close(fd);
  }
  for (const Output& o : batch) SyncPath(Hidden(o.name));
  for (const Output& o : batch)
    if (::rename(Hidden(o.name).c_str(), o.name.c_str()) != 0) Fail(o.name);
  if (!batch.empty()) SyncPath(".");
  std::printf("%zu records, %zu index(es), %zu bytes read besides\n", count, indexes.size(), bytesRead);
  return 0;
}
