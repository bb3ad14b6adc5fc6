// The hints as a label track that audio editors import (Audacity's "Import Labels"): one
// tab-separated line per hint, "start<TAB>end<TAB>label", the end equal to the start and the
// label the kind and strength of the hint, e.g. "12.34\t12.34\tcut 0.83".
#pragma once

#include <string>

#include "datastore/FileStatus.h"
#include "datastore/MusicAnalysisData.h"

// Lines in time order; at equal times cut hints come before flash hints. Fails with
// ERROR_INVALID_DATA (text left alone) for series of unequal length or values not finite.
FileStatus FormatLabelTrack(const TimedSeries& cutHints, const TimedSeries& flashHints,
                            std::string& text);
