#pragma once
// Input text quoted in a message (a warning, an error, a status line): a
// copy that stays on one line, is short, and holds only printable ASCII,
// whatever the file, option or box held.

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvar {

// The most characters of quoted input a message shows.
inline constexpr std::size_t kQuoteChars = 60;

// `text` as a message quotes it: printable ASCII (20H-7EH) as it is, every
// other byte (control characters, DEL, 80H-FFH) as \xHH with two
// upper-case digits. At most `maxChars` characters of that are kept (an
// escape is never split), followed by "..." when some of the text is left
// out. Short plain text comes back unchanged. The quotation marks around
// it, where a message has them, are the caller's.
//
//   "START"              -> START
//   "A\x1A" + "\xE9"     -> A\x1A\xE9
//   100 times "A"        -> 60 times "A", then ...
std::string QuoteForMessage(std::string_view text, std::size_t maxChars = kQuoteChars);

}  // namespace tolvar
