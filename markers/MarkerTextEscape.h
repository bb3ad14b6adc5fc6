// Texts made safe for the marker formats: every writer runs names through OneLineText, then
// through its format's own escaping.
#pragma once

#include <string>

// Valid UTF-8 without control characters: each byte that starts no valid sequence and each
// control character other than tab and line breaks becomes U+FFFD. For XML, which allows no
// other control character even as a reference, and for paths kept whole.
std::string ValidText(const std::string& text);

// ValidText on one line: tabs and line breaks become spaces (a label, a cue, an EDL comment
// or a chapter title ends at a line break).
std::string OneLineText(const std::string& text);

// "&", "<" and ">" as the entities XML, HTML and WebVTT share.
std::string EscapeMarkup(const std::string& validText);

// For XML text and attribute values: & < > " ' as entities, tab and line breaks as character
// references (kept through attribute normalisation).
std::string XmlEscape(const std::string& validText);
