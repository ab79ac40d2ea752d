// Length-limited DOS strings.
//
// A DosString<N> holds at most N bytes of code page 437 text. Assigning a
// longer text keeps its first N bytes without notice, the way a String[N]
// variable of the database's own programs behaves. The bytes are kept in a
// std::string; use Byte() whenever a character is compared by its code.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalvost {

// The code of a character (0-255); plain char is signed on this host.
inline uint8_t Byte(char c) { return static_cast<uint8_t>(c); }

// The first n bytes of s (all of s when it is shorter; nothing for n <= 0).
inline std::string Cut(std::string_view s, long n) {
  if (n <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(n)));
}

// The length of a text without a DOS limit (see FileName).
inline constexpr std::size_t kUnlimited = static_cast<std::size_t>(-1);

template <std::size_t N>
class DosString {
  static_assert((N >= 1 && N <= 255) || N == kUnlimited, "a DOS string holds 1 to 255 characters");

 public:
  static constexpr std::size_t kMax = N;

  DosString() = default;
  DosString(std::string_view s) { assign(s); }  // NOLINT: cuts like a DOS assignment
  DosString(const char* s) { assign(s); }       // NOLINT
  DosString(const std::string& s) { assign(s); }  // NOLINT
  template <std::size_t M>
  DosString(const DosString<M>& other) { assign(other.view()); }  // NOLINT

  DosString& operator=(std::string_view s) { assign(s); return *this; }
  DosString& operator=(const char* s) { assign(s); return *this; }
  DosString& operator=(const std::string& s) { assign(s); return *this; }
  template <std::size_t M>
  DosString& operator=(const DosString<M>& other) { assign(other.view()); return *this; }

  void assign(std::string_view s) { text_.assign(s.substr(0, std::min(N, s.size()))); }

  const std::string& str() const { return text_; }
  std::string_view view() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT

  std::size_t size() const { return text_.size(); }
  std::size_t length() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  char operator[](std::size_t i) const { return text_[i]; }
  void clear() { text_.clear(); }

  friend bool operator==(const DosString& a, std::string_view b) { return a.view() == b; }
  friend std::string operator+(const DosString& a, std::string_view b) {
    std::string r = a.text_;
    r.append(b);
    return r;
  }
  friend std::string operator+(std::string_view a, const DosString& b) {
    std::string r(a);
    r.append(b.text_);
    return r;
  }

 private:
  std::string text_;
};

// Every file-name variable. On DOS a String[66]; here it holds a host path
// of any length, so that a program, a start directory or a data set deep in
// the file system is named in full. What the user types into a name is
// still limited by the width of its prompt, and a name shown in a field
// too narrow for it is cut on the left (ShownPath in dos_path.h).
using FileName = DosString<kUnlimited>;

}  // namespace kalvost
