// Comma-separated values (.csv, RFC 4180): one record per marker, for spreadsheets and
// scripts.
//
// Fields written (a header record, then CRLF-ended records; checked with Python's csv
// reader):
//   time       seconds from the song's start, three decimals
//   timecode   HH:MM:SS:FF of the marker's frame at the rate (";" in drop-frame)
//   kind       cut, flash or beat
//   strength   0 to 1, three decimals
//   text       what editors show, "cut 0.83"; quoted (inner quotes doubled) when it holds a
//              comma, a quote or a line break
#pragma once

#include <string>

#include "markers/MarkerDocument.h"

std::string FormatCsv(const MarkerDocument& document);
