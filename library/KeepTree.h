// Folder structure kept below an output directory: the data file of ROOT/a/b/song.mp3 goes
// to DIR/a/b/song.mp3.mmdf.json, so that songs of the same name in different folders
// never clash.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Where `input` lies below `root` ("a/b/song.mp3"), judged on the paths as the system
// resolves them: both made absolute from the current directory, the root and the input's
// folder with their links and ".." resolved, so that nothing outside the root is taken
// through a link (with root/link -> ../elsewhere, root/link/../a/x.wav lies outside).
// Nothing when the input is not strictly below the root.
std::optional<std::filesystem::path> PathBelowRoot(const std::string& input,
                                                   const std::string& root);
