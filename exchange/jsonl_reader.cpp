/*
 * Cuts a text at its line feeds and parses each piece by itself, turning the members of its object
 * into pairs of key and text. ValueText decides which values have a text form; the first failure
 * ends the reading. Blank lines give no row but are still counted.
 */
#include "exchange/jsonl_reader.h"

#include <nlohmann/json.hpp>

#include <string>

namespace kalvost::exchange {

namespace {

using Json = nlohmann::ordered_json;

// A member's value as text; false for one that is neither.
bool ValueText(const Json& value, std::string& text) {
  switch (value.type()) {
    case Json::value_t::null:
      text.clear();
      return true;
    case Json::value_t::string:
      text = value.get_ref<const std::string&>();
      return true;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      // A float is written from its parsed value, not copied from the line: 1.50 comes out as 1.5.
      text = value.dump();
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ReadJsonLines(std::string_view text, std::vector<JsonRow>& rows, JsonError& error) {
  error = JsonError{};
  long line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t stop = text.find('\n', at);
    if (stop == std::string_view::npos) stop = text.size();
    std::string_view piece = text.substr(at, stop - at);
    at = stop + 1;
    ++line;
    if (piece.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // No exceptions: a line that is no JSON comes back discarded.
    Json parsed = Json::parse(piece.begin(), piece.end(), nullptr, false);
    if (parsed.is_discarded()) {
      error = {JsonFault::kNotJson, line, {}};
      return false;
    }
    if (!parsed.is_object()) {
      error = {JsonFault::kNotObject, line, {}};
      return false;
    }
    // The row joins the list before its members are checked, so a false return can leave it there
    // with the members read so far.
    JsonRow& row = rows.emplace_back();
    row.line = line;
    row.values.reserve(parsed.size());
    for (auto& [key, value] : parsed.items()) {
      std::string valueText;
      if (!ValueText(value, valueText)) {
        error = {JsonFault::kNotTextOrNumber, line, key};
        return false;
      }
      row.values.emplace_back(key, std::move(valueText));
    }
  }
  return true;
}

}  // namespace kalvost::exchange
