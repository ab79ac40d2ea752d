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

bool HasModifier(const Params& p, int bit) { return p.modifier > 1 && ((p.modifier - 1) & bit) != 0; }
bool IsCtrl(const Params& p) { return HasModifier(p, 4); }
bool IsAlt(const Params& p) { return HasModifier(p, 2); }

// What a complete sequence stands for.
enum class Sequence { kKey, kIgnored, kUnknown };

// The key of a sequence that ends in `final` after ESC [ (csi) or ESC O.
bool KnownKey(bool csi, bool keypad, const Params& p, char final, KeyEvent& key) {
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
  if (!csi && final == 'j') {
    key = {'*', scan::kKeypadStar};  // the line editor drops it by its scan code
    return true;
  }
  if (!csi && keypad) {
    // The rest of the application keypad, which only the terminal is
    // switched to: a script's Esc before "Otto" stays Esc and "Otto". The
    // digits and the decimal key are typed like those of the main keyboard.
    if (final >= 'p' && final <= 'y') {
      key = {static_cast<uint8_t>('0' + (final - 'p')), 0};
      return true;
    }
    switch (final) {
      case 'k': key = {'+', 0x4E}; return true;
      case 'm': key = {'-', 0x4A}; return true;
      case 'o': key = {'/', 0x35}; return true;
      case 'n': key = {'.', 0}; return true;
      case 'l': key = {',', 0}; return true;
      case 'X': key = {'=', 0}; return true;
      case 'M': key = {13, scan::kEnter}; return true;
      default: return false;
    }
  }
  if (!csi || final != '~') return false;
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

Sequence SequenceKey(bool csi, bool keypad, const Params& p, char final, KeyEvent& key) {
  // The keypad 5 without Num Lock gives no key on the PC.
  if (final == 'E') return Sequence::kIgnored;
  if (!KnownKey(csi, keypad, p, final, key)) return Sequence::kUnknown;
  // With Alt these are PC keys of their own, which no dialogue reacts to.
  return IsAlt(p) ? Sequence::kIgnored : Sequence::kKey;
}

// No key sequence has more parameter bytes than this; a longer run is no key.
constexpr std::size_t kLongestParameters = 32;

bool IsParameterByte(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
bool IsFinalByte(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

// Result of looking at an escape at the start of the pending bytes.
enum class Scan {
  kKey,         // key and used are set
  kIgnored,     // a known sequence of no use; used is set
  kIncomplete,  // more bytes may make it a sequence
  kUnknown,     // no sequence we know; used is what a terminal drops
  kTooLong,     // more parameter bytes than any key has; used is those seen
  kAltPrefix,   // ESC before an ordinary key
};

// Decodes an escape sequence at the start of s (s[0] is ESC). Looks at no
// more than a few dozen bytes, however long s is.
Scan DecodeEscape(std::string_view s, bool terminal, KeyEvent& key, std::size_t& used) {
  if (s.size() < 2) return Scan::kIncomplete;
  char intro = s[1];
  if (intro == '\x1b') {
    key = {27, scan::kEsc};
    used = 1;
    return Scan::kKey;
  }
  if (intro != '[' && intro != 'O') return Scan::kAltPrefix;
  bool csi = intro == '[';
  // The Linux console's F1-F5: ESC [ [ A .. E.
  if (csi && s.size() > 2 && s[2] == '[') {
    if (s.size() < 4) return Scan::kIncomplete;
    char f = s[3];
    used = 4;
    if (f >= 'A' && f <= 'E') {
      key = FunctionKey(f - 'A' + 1, false);
      return Scan::kKey;
    }
    return Scan::kUnknown;
  }
  std::size_t i = 2;
  while (i < s.size() && IsParameterByte(Byte(s[i]))) {
    if (i - 2 == kLongestParameters) {
      used = i;
      return Scan::kTooLong;
    }
    ++i;
  }
  if (i >= s.size()) return Scan::kIncomplete;
  char final = s[i];
  if (!IsFinalByte(Byte(final))) {
    // Not a sequence after all: what follows is input of its own.
    used = i;
    return Scan::kUnknown;
  }
  used = i + 1;
  Params p = ParseParams(s.substr(2, i - 2));
  switch (SequenceKey(csi, terminal, p, final, key)) {
    case Sequence::kKey: return Scan::kKey;
    case Sequence::kIgnored: return Scan::kIgnored;
    case Sequence::kUnknown: break;
  }
  return Scan::kUnknown;
}

}  // namespace

void KeyDecoder::UseSingleByteCharset(const HighByteTable& table) {
  highBytes_ = table;
  singleByte_ = true;
}

void KeyDecoder::Feed(std::string_view bytes) {
  // Decoded bytes are given back now and then, never one key at a time.
  if (head_ == pending_.size()) {
    pending_.clear();
    head_ = 0;
  } else if (head_ >= 4096 && head_ * 2 >= pending_.size()) {
    pending_.erase(0, head_);
    head_ = 0;
  }
  pending_.append(bytes);
}

void KeyDecoder::Clear() {
  pending_.clear();
  head_ = 0;
  afterCarriageReturn_ = false;
  dropNextKey_ = false;
  skippingSequence_ = false;
}

bool KeyDecoder::Next(KeyEvent& key, bool inputPaused) {
  while (head_ < pending_.size()) {
    std::string_view s(pending_.data() + head_, pending_.size() - head_);
    auto b = Byte(s[0]);
    if (skippingSequence_) {
      // The rest of an overlong sequence, up to its final byte.
      if (IsParameterByte(b)) {
        ++head_;
        continue;
      }
      skippingSequence_ = false;
      if (IsFinalByte(b)) {
        ++head_;
        continue;
      }
    }
    std::size_t used = 1;
    bool isKey = true;
    bool wasCarriageReturn = afterCarriageReturn_;
    afterCarriageReturn_ = false;
    if (b == 27) {
      Scan result = DecodeEscape(s, terminal_, key, used);
      if (result == Scan::kIncomplete) {
        if (!inputPaused) {
          afterCarriageReturn_ = wasCarriageReturn;
          return false;
        }
        // A lone ESC is the Esc key. A cut sequence is Alt with "[" or "O"
        // on a terminal, the Esc key and what followed it in a script.
        key = {27, scan::kEsc};
        used = s.size();
        result = s.size() == 1 ? Scan::kKey : Scan::kUnknown;
      }
      switch (result) {
        case Scan::kKey:
        case Scan::kIncomplete:  // decided above
          break;
        case Scan::kIgnored: isKey = false; break;
        case Scan::kUnknown:
        case Scan::kTooLong:
        case Scan::kAltPrefix:
          if (!terminal_) {
            key = {27, scan::kEsc};
            used = 1;
            break;
          }
          isKey = false;
          if (result == Scan::kTooLong) skippingSequence_ = true;
          if (result == Scan::kAltPrefix) {
            used = 1;
            dropNextKey_ = true;
          }
          break;
      }
    } else if (b == 13) {
      key = {13, scan::kEnter};
      afterCarriageReturn_ = true;
    } else if (b == 10) {
      if (wasCarriageReturn) isKey = false; else key = {13, scan::kEnter};
    } else if (b == 8 || b == 127) {
      key = {8, scan::kBackspace};
    } else if (b == 9) {
      key = {9, scan::kTab};
    } else if (b == 0) {
      key = {0, 0x03};  // Ctrl+Space / Ctrl+2 on the PC
    } else if (b < 128) {
      key = {b, 0};  // Ctrl+letter or a character
    } else if (singleByte_) {
      int code = highBytes_[b - 128];
      if (code < 0) isKey = false; else key = {static_cast<uint8_t>(code), 0};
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
        if (code < 0) isKey = false; else key = {static_cast<uint8_t>(code), 0};
      } else {
        key = {b, 0};  // not UTF-8: the byte is a CP437 code
      }
    }
    head_ += used;
    if (!isKey) continue;
    if (dropNextKey_) {
      dropNextKey_ = false;  // the key typed with Alt
      continue;
    }
    return true;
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
