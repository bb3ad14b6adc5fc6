// The page's sources and the script library, as the build embedded them (ViewAssets.cpp is
// made from view/page/ and view/node_modules/ by view/EmbedAssets.cmake).
#pragma once

#include <string_view>

extern const std::string_view kViewPageTemplate;  // ViewPage.html with {{NAME}} holes
extern const std::string_view kViewPageStyle;
extern const std::string_view kViewPageScript;
extern const std::string_view kViewIndexTemplate;  // ViewIndex.html with {{NAME}} holes
extern const std::string_view kViewIndexStyle;
extern const std::string_view kViewIndexScript;
extern const std::string_view kWaveSurferLibrary;  // wavesurfer.js, its UMD build
// The SHA-256 of the scripts, in hex, for the pages' Content-Security-Policy.
extern const std::string_view kViewPageScriptSha256;
extern const std::string_view kViewIndexScriptSha256;
extern const std::string_view kWaveSurferLibrarySha256;