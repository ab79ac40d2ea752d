/*
 * Cuts a path at its last separator and at the first dot after it, and builds related names from
 * the pieces. PathDirectory and PathLastPart cut at the same spot, so the two joined give the path
 * back. Results of type string_view point into the caller's text and must not outlive it.
 */
#include "platform/dos_path.h"

namespace kalvost {

namespace {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("/\\"); }

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// True when text has a letter a-z and none of A-Z.
bool AllLowerCase(std::string_view text) {
  bool lower = false;
  for (char c : text) {
    if (IsUpper(c)) return false;
    lower = lower || IsLower(c);
  }
  // Text without letters, such as "123", gives false, so ExtensionLike leaves its extension as
  // given.
  return lower;
}

}  // namespace

std::string_view PathDirectory(std::string_view path) {
  std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

std::string_view PathLastPart(std::string_view path) {
  std::size_t at = LastSeparator(path);
  return at == std::string_view::npos ? path : path.substr(at + 1);
}

bool HasExtension(std::string_view path) { return PathLastPart(path).find('.') != std::string_view::npos; }

std::string_view PathExtension(std::string_view path) {
  std::string_view last = PathLastPart(path);
  std::size_t dot = last.find('.');
  return dot == std::string_view::npos ? std::string_view() : last.substr(dot);
}

std::string PathBase(std::string_view path) {
  std::string_view last = PathLastPart(path);
  std::string base(PathDirectory(path));
  // Without a dot find gives npos, and substr then takes the whole last part. "a/b.tar.gz" gives
  // "a/b".
  base.append(last.substr(0, last.find('.')));
  return base;
}

std::string ExtensionLike(std::string_view chosen, std::string_view extension) {
  std::string_view ext = PathExtension(chosen);
  // The extension alone decides when there is one: "ADR.dta" with ".MSK" gives ".msk".
  std::string_view model = ext.empty() ? PathLastPart(chosen) : ext;
  std::string out(extension);
  if (AllLowerCase(model))
    for (char& c : out)
      if (IsUpper(c)) c = static_cast<char>(c + 32);
  return out;
}

std::string SiblingName(std::string_view chosen, std::string_view extension) {
  return PathBase(chosen) + ExtensionLike(chosen, extension);
}

std::string ShownPath(std::string_view path, std::size_t width) {
  if (path.size() <= width) return std::string(path);
  // No room for dots and text here; the subtraction below would also wrap around for a width under
  // 3.
  if (width <= kPathEllipsis.size()) return std::string(path.substr(path.size() - width));
  std::string shown(kPathEllipsis);
  // With 20 characters and width 10, the last 7 follow the three dots.
  shown.append(path.substr(path.size() - (width - kPathEllipsis.size())));
  return shown;
}

std::string WithDefaultExtension(std::string_view chosen, std::string_view extension) {
  if (HasExtension(chosen)) return std::string(chosen);
  return std::string(chosen) + ExtensionLike(chosen, extension);
}

}  // namespace kalvost
