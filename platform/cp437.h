// Code page 437 and Unicode.
//
// The screen grid, every record and every text file of the database hold
// code page 437 bytes; the host speaks UTF-8. These are the only places
// where one becomes the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kalvost::host {

// The Unicode glyph of a CP437 code, the graphic glyphs of 1-31 and 127
// included. Code 0 gives U+0000 (callers show it as a blank).
char32_t Cp437ToUnicode(uint8_t code);

// The CP437 code of a Unicode character, or -1 when the code page lacks it.
int UnicodeToCp437(char32_t ch);

// Every byte as its glyph in UTF-8 (NUL as a blank when blankNul is set).
std::string Cp437ToUtf8(std::string_view text, bool blankNul = false);

// Valid UTF-8 sequences become their CP437 codes (unknown characters become
// `unknown`); any byte that does not start a valid sequence is kept as the
// CP437 code it already is.
std::string Utf8ToCp437(std::string_view text, char unknown = '?');

// Text for other programs (exchange files, standard output and error): as
// Cp437ToUtf8, except that the codes 0-31 and 127 stay the control codes
// they are, as every converter of the code page has them.
std::string Cp437TextToUtf8(std::string_view text);

// Text for the lines the program prints for a person or a script at a
// terminal (the field list on standard output, the result line on standard
// error): as Cp437TextToUtf8, except that no control character reaches the
// terminal as itself. Each one, judged after the conversion (C0 U+0000 to
// U+001F, DEL U+007F, C1 U+0080 to U+009F), is written as \xHH, its code in
// two lower-case hex digits: ESC as \x1b, a tab as \x09. A label or a name
// holding an escape sequence thus shows it instead of setting the window
// title or moving the cursor. Letters stay letters (code 0x84 is "ä"), and
// a backslash stays a backslash: the form is for reading, not for undoing.
std::string Cp437ToTerminalText(std::string_view text);

// The reverse for text from other programs: kOk and the text in out (its
// first `limit` characters; the rest is not looked at), or why it cannot
// be taken. Control codes stay what they are; a glyph that the screen
// shows for one (a smiley for 1) is no character of the code page.
enum class TextConversion { kOk, kNotInCodePage, kNotUtf8 };
TextConversion Utf8TextToCp437(std::string_view text, std::string& out,
                               std::size_t limit = static_cast<std::size_t>(-1));

// Appends the UTF-8 form of ch to out.
void AppendUtf8(std::string& out, char32_t ch);

// Decodes one UTF-8 sequence at the start of text. Returns its length (0 when
// text is empty, -1 when the bytes do not form a valid sequence, -2 when the
// sequence is valid so far but incomplete) and stores the character in ch.
int DecodeUtf8(std::string_view text, char32_t& ch);

}  // namespace kalvost::host
