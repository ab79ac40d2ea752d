// The parts of a file name as the database's rules see them.
//
// The DOS rules "the name up to its first '.'" and "append an extension when
// the name has none" were made for 8.3 names on drives. Here they apply to
// the last part of a path only, so a "." in a directory name ("kunden.archiv/",
// "./", "../", "kalvost-0.1/") never ends a base name. Derived names take the
// case of the name the user chose: "adr.dta" has the siblings "adr.msk" and
// "adr.1id", "ADR.DTA" has "ADR.MSK" and "ADR.1ID". Pure text functions; no
// file is looked at.
#pragma once

#include <string>
#include <string_view>

namespace kalvost {

// Up to and including the last "/" or "\"; empty when there is none.
std::string_view PathDirectory(std::string_view path);
// What follows the last "/" or "\".
std::string_view PathLastPart(std::string_view path);
// True when the last part holds a ".".
bool HasExtension(std::string_view path);
// The directory and the last part up to its first "."; the whole path when
// the last part holds no ".". "C:\V1.0\ADR.DTA" gives "C:\V1.0\ADR".
std::string PathBase(std::string_view path);
// The last part from its first "." on (empty when it has none).
std::string_view PathExtension(std::string_view path);

// An extension such as ".MSK" in the case of the name `chosen`: lower case
// when the letters of chosen's extension (or, without one, of its last
// part) are all lower case, as typed; otherwise as given.
std::string ExtensionLike(std::string_view chosen, std::string_view extension);
// PathBase(chosen) + ExtensionLike(chosen, extension).
std::string SiblingName(std::string_view chosen, std::string_view extension);
// chosen itself when its last part has an extension, else chosen with the
// extension appended in its case.
std::string WithDefaultExtension(std::string_view chosen, std::string_view extension);

// A path as a field of `width` characters shows it: whole when it fits,
// otherwise its end after "..." (code page 437 has no ellipsis), so that
// the name itself stays visible: ".../archiv/KUNDEN.DTA".
std::string ShownPath(std::string_view path, std::size_t width);
// The text of ShownPath's ellipsis.
inline constexpr std::string_view kPathEllipsis = "...";

}  // namespace kalvost
