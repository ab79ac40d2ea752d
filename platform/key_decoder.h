// Key decoder: terminal byte sequences into PC key events.
//
// Understands what an xterm sends (and the common variants of the Linux
// console and of application keypad mode), UTF-8 text, the bytes of a
// single-byte character set, and plain CP437 bytes. It is fed bytes as they
// arrive and hands out whole keys; a sequence that is still incomplete waits
// for more bytes unless the caller says the input has paused (the terminal,
// after a short wait) or ended. Every byte is looked at a bounded number of
// times, so a flood of input costs time in proportion to its length.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console_host.h"

namespace kalvost::host {

// Scan codes of the keys the dialogues react to.
namespace scan {
constexpr uint8_t kEsc = 0x01, kBackspace = 0x0E, kTab = 0x0F, kEnter = 0x1C;
constexpr uint8_t kKeypadStar = 0x37;
constexpr uint8_t kF1 = 0x3B, kF10 = 0x44;
constexpr uint8_t kHome = 0x47, kUp = 0x48, kPgUp = 0x49, kLeft = 0x4B;
constexpr uint8_t kRight = 0x4D, kEnd = 0x4F, kDown = 0x50, kPgDn = 0x51;
constexpr uint8_t kIns = 0x52, kDel = 0x53;
constexpr uint8_t kCtrlF1 = 0x5E, kCtrlF2 = 0x5F, kCtrlF3 = 0x60;
constexpr uint8_t kCtrlEnd = 0x75, kCtrlPgDn = 0x76, kCtrlHome = 0x77;
constexpr uint8_t kCtrlPgUp = 0x84;
}  // namespace scan

// The CP437 codes of the bytes 80h-FFh of a single-byte character set; -1
// where the code page has no such character.
using HighByteTable = std::array<int16_t, 128>;

class KeyDecoder {
 public:
  // Input typed on a terminal. There, Esc and a key that arrive together
  // are Alt and that key, which no dialogue reacts to, and a sequence the
  // decoder does not know names a key it cannot use: both are dropped. For
  // a script (the default), an Esc that starts no known sequence is the Esc
  // key, and the bytes after it are typed characters.
  void SetTerminalInput(bool on) { terminal_ = on; }
  // High bytes are taken in this character set instead of as UTF-8.
  void UseSingleByteCharset(const HighByteTable& table);
  void Feed(std::string_view bytes);
  // Takes the next whole key. With inputPaused set, an incomplete sequence
  // is decided now: a lone ESC is the Esc key. Returns false when no key can
  // be taken yet.
  bool Next(KeyEvent& key, bool inputPaused);
  bool HasPending() const { return head_ < pending_.size(); }
  void Clear();

 private:
  std::string pending_;
  std::size_t head_ = 0;  // the first byte not yet decoded
  bool afterCarriageReturn_ = false;
  bool terminal_ = false;
  bool dropNextKey_ = false;        // the key after an Alt prefix
  bool skippingSequence_ = false;   // inside an overlong sequence (terminal)
  bool singleByte_ = false;
  HighByteTable highBytes_{};
};

// All keys of a complete input as a script gives them (a test helper and
// the sequence table's check).
std::string DescribeKeys(std::string_view bytes);

}  // namespace kalvost::host
