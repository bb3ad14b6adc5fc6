/*
 * Turns a list of songs into the text of one HTML page: each entry becomes a JSON row, and the
 * serialised rows, escaped for a script element, fill the page template together with its style,
 * script and content policy.
 */
#include <nlohmann/json.hpp>

#include "hostkit/Utf8Text.h"
#include "view/PageText.h"
#include "view/ViewAssets.h"
#include "view/ViewPage.h"

std::string BuildViewIndex(const std::vector<ViewIndexEntry>& songs) {
    // Built once, from constants alone. The browser runs an inline script only if its digest is
    // named here, so a changed script needs a new kViewIndexScriptSha256.
    static const std::string policy = "default-src 'none'; script-src " +
                                      ScriptHashSource(kViewIndexScriptSha256) +
                                      "; style-src 'unsafe-inline'; base-uri 'none'; "
                                      "form-action 'none'";
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const ViewIndexEntry& song : songs) {
        // dump() throws for bytes that are not UTF-8, so those are replaced with U+FFFD first.
        rows.push_back({{"name", ReplaceInvalidUtf8(song.fileName, "\xEF\xBF\xBD")},
                        {"page", ReplaceInvalidUtf8(song.pageLink, "\xEF\xBF\xBD")},
                        {"duration", song.durationSeconds},
                        {"tempo", ShortestDecimal(song.tempo)},
                        {"cuts", song.cutHints},
                        {"flashes", song.flashHints},
                        {"loudness", song.loudnessPoints}});
    }
    return FillTemplate(kViewIndexTemplate, {{"POLICY", policy},
                                             {"STYLE", kViewIndexStyle},
                                             {"DATA", ScriptSafeJson(rows.dump())},
                                             {"SCRIPT", kViewIndexScript}});
}
