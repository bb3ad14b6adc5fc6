#include <string_view>

#include "hostkit/Utf8Text.h"
#include "view/PageText.h"
#include "view/ViewAssets.h"
#include "view/ViewPage.h"

namespace {

// Nothing from elsewhere: only the page's own two scripts run, and media only from where the
// page is (its linked song) or from the page itself.
std::string PagePolicy() {
    return "default-src 'none'; script-src " + ScriptHashSource(kWaveSurferLibrarySha256) + " " +
           ScriptHashSource(kViewPageScriptSha256) +
           "; style-src 'unsafe-inline'; media-src 'self' file: data:; img-src data:; "
           "base-uri 'none'; form-action 'none'";
}

}  // namespace

std::string BuildViewPage(const ViewSong& song) {
    static const std::string policy = PagePolicy();
    const std::string title = HtmlEscape(ReplaceInvalidUtf8(song.fileName, "\xEF\xBF\xBD"));
    std::string audio;
    if (song.audio.kind == ViewAudio::Kind::kEmbedded)
        audio = "<script type=\"text/plain\" id=\"audio-data\">" + Base64(song.audio.bytes) +
                "</script>\n";
    return FillTemplate(kViewPageTemplate, {{"POLICY", policy},
                                            {"TITLE", title},
                                            {"STYLE", kViewPageStyle},
                                            {"DATA", ViewPageData(song)},
                                            {"AUDIO", audio},
                                            {"LIBRARY", kWaveSurferLibrary},
                                            {"SCRIPT", kViewPageScript}});
}
