#include "platform/key_decoder.h"

#include <cstdio>

#include "platform/cp437.h"
#include "platform/dos_string.h"

namespace kalvost::host {

namespace {

constexpr KeyEvent Ext(uint8_t scanCode) { return KeyEvent{0, scanCode}; }

// Function keys F1-F10 and their Ctrl forms; F11/F12 follow the PC's
// extended codes.
KeyEvent FunctionKey(int n, bool ctrl) {
  if (n >= 1 && n <= 10) return Ext(static_cast<uint8_t>((ctrl ? scan::kCtrlF1 : scan::kF1) + n - 1));
  if (n == 11) return Ext(ctrl ? 0x89 : 0x85);
  return Ext(ctrl ? 0x8A : 0x86);
}

// Parameters of a CSI or SS3 sequence: "5;5" gives first 5, modifier 5.
struct Params {
  int first = -1;     // -1: none given
  int modifier = 1;   // xterm modifier code; 5 = Ctrl
};

Params ParseParams(std::string_view text) {
  Params p;
  int value = -1;
  int index = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (c - '0');
      if (value > 1000) value = 1000;
    } else if (c == ';') {
      if (index == 0) p.first = value; else if (index == 1 && value > 0) p.modifier = value;
      value = -1;
      ++index;
    }
  }
  if (index == 0) p.first = value; else if (index == 1 && value > 0) p.modifier = value;
  return p;
}

bool IsCtrl(const Params& p) { return p.modifier > 1 && ((p.modifier - 1) & 4) != 0; }

// The key of a sequence that ends in `final` after ESC [ (csi) or ESC O.
bool SequenceKey(bool csi, const Params& p, char final, KeyEvent& key) {
  bool ctrl = IsCtrl(p);
  switch (final) {
    case 'A': key = Ext(scan::kUp); return true;
    case 'B': key = Ext(scan::kDown); return true;
    case 'C': key = Ext(scan::kRight); return true;
    case 'D': key = Ext(scan::kLeft); return true;
    case 'H': key = Ext(ctrl ? scan::kCtrlHome : scan::kHome); return true;
    case 'F': key = Ext(ctrl ? scan::kCtrlEnd : scan::kEnd); return true;
    case 'P': key = FunctionKey(1, ctrl); return true;
    case 'Q': key = FunctionKey(2, ctrl); return true;
    case 'R': key = FunctionKey(3, ctrl); return true;
    case 'S': key = FunctionKey(4, ctrl); return true;
    case 'Z': if (csi) { key = Ext(scan::kTab); return true; } return false;
    default: break;
  }
  if (!csi) {
    // Application keypad.
    switch (final) {
      case 'j': key = {'*', scan::kKeypadStar}; return true;
      case 'k': key = {'+', 0x4E}; return true;
      case 'm': key = {'-', 0x4A}; return true;
      case 'o': key = {'/', 0x35}; return true;
      case 'M': key = {13, scan::kEnter}; return true;
      default: return false;
    }
  }
  if (final != '~') return false;
  switch (p.first) {
    case 1: case 7: key = Ext(ctrl ? scan::kCtrlHome : scan::kHome); return true;
    case 4: case 8: key = Ext(ctrl ? scan::kCtrlEnd : scan::kEnd); return true;
    case 2: key = Ext(scan::kIns); return true;
    case 3: key = Ext(scan::kDel); return true;
    case 5: key = Ext(ctrl ? scan::kCtrlPgUp : scan::kPgUp); return true;
    case 6: key = Ext(ctrl ? scan::kCtrlPgDn : scan::kPgDn); return true;
    case 11: case 12: case 13: case 14: case 15:
      key = FunctionKey(p.first - 10, ctrl); return true;
    case 17: case 18: case 19: case 20: case 21:
      key = FunctionKey(p.first - 11, ctrl); return true;
    case 23: case 24:
      key = FunctionKey(p.first - 12, ctrl); return true;
    default: return false;
  }
}

// Result of looking at the start of the pending bytes.
enum class Scan { kKey, kDropped, kIncomplete };

// Decodes an escape sequence at the start of s (s[0] is ESC).
Scan DecodeEscape(std::string_view s, KeyEvent& key, std::size_t& used) {
  if (s.size() < 2) return Scan::kIncomplete;
  char intro = s[1];
  if (intro != '[' && intro != 'O') {
    key = {27, scan::kEsc};
    used = 1;
    return Scan::kKey;
  }
  bool csi = intro == '[';
  std::size_t i = 2;
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (csi && i < s.size() && s[i] == '[') {
    if (i + 1 >= s.size()) return Scan::kIncomplete;
    char f = s[i + 1];
    used = i + 2;
    if (f >= 'A' && f <= 'E') {
      key = FunctionKey(f - 'A' + 1, false);
      return Scan::kKey;
    }
    return Scan::kDropped;
  }
  std::size_t paramStart = i;
  while (i < s.size() && Byte(s[i]) >= 0x20 && Byte(s[i]) <= 0x3F) ++i;
  if (i >= s.size()) return Scan::kIncomplete;
  char final = s[i];
  used = i + 1;
  if (Byte(final) < 0x40 || Byte(final) > 0x7E) {
    // Not a sequence after all: drop the introducer, keep what follows.
    used = i;
    return Scan::kDropped;
  }
  Params p = ParseParams(s.substr(paramStart, i - paramStart));
  return SequenceKey(csi, p, final, key) ? Scan::kKey : Scan::kDropped;
}

}  // namespace

void KeyDecoder::Clear() {
  pending_.clear();
  afterCarriageReturn_ = false;
}

bool KeyDecoder::Next(KeyEvent& key, bool inputPaused) {
  while (!pending_.empty()) {
    std::string_view s = pending_;
    auto b = Byte(s[0]);
    std::size_t used = 1;
    Scan result = Scan::kKey;
    bool wasCarriageReturn = afterCarriageReturn_;
    afterCarriageReturn_ = false;
    if (b == 27) {
      result = DecodeEscape(s, key, used);
      if (result == Scan::kIncomplete) {
        if (!inputPaused) {
          afterCarriageReturn_ = wasCarriageReturn;
          return false;
        }
        if (s.size() == 1) {
          key = {27, scan::kEsc};
          result = Scan::kKey;
        } else {
          result = Scan::kDropped;  // a cut sequence names no key
          used = s.size();
        }
      }
    } else if (b == 13) {
      key = {13, scan::kEnter};
      afterCarriageReturn_ = true;
    } else if (b == 10) {
      if (wasCarriageReturn) result = Scan::kDropped; else key = {13, scan::kEnter};
    } else if (b == 8 || b == 127) {
      key = {8, scan::kBackspace};
    } else if (b == 9) {
      key = {9, scan::kTab};
    } else if (b == 0) {
      key = {0, 0x03};  // Ctrl+Space / Ctrl+2 on the PC
    } else if (b < 32) {
      key = {b, 0};  // Ctrl+letter
    } else if (b < 128) {
      key = {b, 0};
    } else {
      char32_t ch = 0;
      int n = DecodeUtf8(s, ch);
      if (n == -2 && !inputPaused) {
        afterCarriageReturn_ = wasCarriageReturn;
        return false;
      }
      if (n >= 2) {
        used = static_cast<std::size_t>(n);
        int code = UnicodeToCp437(ch);
        if (code < 0) result = Scan::kDropped; else key = {static_cast<uint8_t>(code), 0};
      } else {
        key = {b, 0};  // not UTF-8: the byte is a CP437 code
      }
    }
    pending_.erase(0, used);
    if (result == Scan::kKey) return true;
  }
  return false;
}

std::string DescribeKeys(std::string_view bytes) {
  KeyDecoder d;
  d.Feed(bytes);
  std::string out;
  KeyEvent k;
  while (d.Next(k, true)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%d/%02X", out.empty() ? "" : " ", k.keyChar, k.keyScan);
    out += buf;
  }
  return out;
}

}  // namespace kalvost::host
