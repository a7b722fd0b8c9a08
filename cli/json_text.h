#pragma once
// Every JSON text tolvar-cli prints is made here, so that the output is
// JSON whatever bytes the names in it hold: strings that are not valid
// UTF-8 (a Latin-1 name from an old symbol file) have each byte outside a
// well-formed sequence written as the character of that code, U+0080 to
// U+00FF (common/utf8.h). Nothing here throws on odd text.

#include <string>

#include <nlohmann/json.hpp>

namespace tolvar::cli {

// `value` on one line, without a line end.
std::string JsonText(nlohmann::ordered_json value);

}  // namespace tolvar::cli
