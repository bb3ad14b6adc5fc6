// The marker file formats, known by name and by file extension, and one call that writes any.
#pragma once

#include <optional>
#include <string>

#include "markers/MarkerDocument.h"

enum class MarkerFormat { otio, edl, mlt, kdenlive, ffmeta, vtt, csv };

// "otio", "edl", "mlt", "kdenlive", "ffmeta", "vtt", "csv": the format's name and extension.
const char* MarkerFormatName(MarkerFormat format);

// "otio, edl, mlt, kdenlive, ffmeta, vtt, csv", for messages.
const char* MarkerFormatNames();

std::optional<MarkerFormat> MarkerFormatFromName(const std::string& name);

// By the path's extension (any case); nullopt when it names none of the formats.
std::optional<MarkerFormat> MarkerFormatFromPath(const std::string& path);

// Whether the format references the song (an editor's project or list): those need its path.
bool MarkerFormatNeedsSong(MarkerFormat format);

std::string FormatMarkers(MarkerFormat format, const MarkerDocument& document);
