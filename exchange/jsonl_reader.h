// JSON Lines: one JSON object per line, read into its keys and values as
// texts. Works on the text alone, so that each rule can be tested by
// itself.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kalvost::exchange {

struct JsonRow {
  long line = 0;  // 1 for the first line of the text
  // The object's members in the order the line has them: the key and the
  // value as text (UTF-8, as the line holds them once unescaped): a
  // string as it is, a number as its decimal text, null as the empty text.
  std::vector<std::pair<std::string, std::string>> values;
};

enum class JsonFault {
  kNone,
  kNotJson,        // the line is no JSON text
  kNotObject,      // it is one, but no object
  kNotTextOrNumber,  // a member's value is true, false, an array or an object
};

struct JsonError {
  JsonFault fault = JsonFault::kNone;
  long line = 0;
  std::string key;  // kNotTextOrNumber: the member's key
};

// The rows of the lines (ended by LF or CR LF) that hold more than
// blanks, appended to `rows`. False at the first fault, which `error` then
// names.
bool ReadJsonLines(std::string_view text, std::vector<JsonRow>& rows, JsonError& error);

}  // namespace kalvost::exchange
