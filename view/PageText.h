// The small text forms a page is made of: escaped HTML text, JSON that is safe inside a
// <script> element, Base64, percent-encoded URL segments, floats written shortest.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// '&', '<', '>', '"' and '\'' as character references; other bytes as they are.
std::string HtmlEscape(std::string_view text);

// A serialised JSON text with '<', '>', '&', U+2028 and U+2029 written as \u escapes (they can
// only stand inside its strings), so that it never holds "</script" or "<!--".
std::string ScriptSafeJson(std::string_view json);

std::string Base64(std::string_view bytes);

// Every byte but RFC 3986's unreserved ones (A-Z a-z 0-9 - . _ ~) as %XX.
std::string PercentEncode(std::string_view segment);

// The shortest decimal that reads back to `value` as a float, as a double for JSON.
double ShortestDecimal(float value);

// The Content-Security-Policy source of an inline script whose SHA-256 is `hexDigest`:
// 'sha256-<Base64 digest>'.
std::string ScriptHashSource(std::string_view hexDigest);

// The template with each {{NAME}} hole filled by the text of that name (a hole without one is
// left empty); holes are only looked for in the template, never in what fills them.
std::string FillTemplate(
    std::string_view templ,
    std::initializer_list<std::pair<std::string_view, std::string_view>> holes);
