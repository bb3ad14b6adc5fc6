// Names in messages: a file name may hold any byte but '/' and NUL, and a newline or a
// terminal's escape sequence in one would split an error line or rewrite the terminal. Every
// host passes the names (or whole lines) it prints through this.
#pragma once

#include <string>
#include <string_view>

// The text with each control character written out: "\n", "\r", "\t", otherwise "\xHH" for
// U+0000..U+001F and U+007F and "\uHHHH" for U+0080..U+009F (in UTF-8). Everything else,
// bytes that are not UTF-8 included, stays as it is, so an ordinary name reads as given and
// escaping twice changes nothing.
std::string EscapeControlCharacters(std::string_view text);
