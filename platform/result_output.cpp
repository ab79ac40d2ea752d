/*
 * Sends the result line to standard error in an encoding chosen by where that leads.
 * PrintResultLine sets LC_CTYPE from the environment before it asks for the codeset, and the
 * wcrtomb and wcwidth calls of LocaleTerminalText depend on the same setting.
 */
#include "platform/result_output.h"

#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/console_host.h"
#include "platform/cp437.h"
#include "platform/terminal_look.h"

namespace kalvost::host {

std::string LocaleTerminalText(std::string_view cp437Line) {
  std::string out;
  for (char c : cp437Line) {
    auto code = static_cast<uint8_t>(c);
    std::string one = Cp437ToTerminalText(std::string_view(&c, 1));
    if (code < 0x80 || one.rfind("\\x", 0) == 0) {
      out += one;  // ASCII, or a control code written as its escape
      continue;
    }
    std::array<char, MB_LEN_MAX> bytes{};
    std::mbstate_t state{};
    auto ch = static_cast<wchar_t>(Cp437ToUnicode(code));
    std::size_t n = std::wcrtomb(bytes.data(), ch, &state);
    if (n != static_cast<std::size_t>(-1) && ::wcwidth(ch) == 1) out.append(bytes.data(), n);
    else out += terminal::AsciiStandIn(code);
  }
  return out;
}

void PrintResultLine(const std::string& cp437Line) {
  if (cp437Line.empty()) return;
  if (::isatty(STDERR_FILENO) == 0) {
    PrintErrorLine(Cp437ToTerminalText(cp437Line));
    return;
  }
  if (Console().ShowsLastScreenOn(STDERR_FILENO)) return;
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  bool utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  PrintErrorLine(utf8 ? Cp437ToTerminalText(cp437Line) : LocaleTerminalText(cp437Line));
}

}  // namespace kalvost::host
