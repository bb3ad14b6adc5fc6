// The order in which a batch starts its songs: the longest first, so that when there are
// more songs than workers the long ones do not come last and leave the batch waiting for
// them on one core while the others idle. Songs are still reported in the order given,
// except for named inputs that are streams (a FIFO, a pipe such as `<(command)`, a device):
// their data may come late or never, so they start and are reported after the files, and
// a FIFO nobody writes holds back no other song.
#pragma once

#include <cstddef>
#include <vector>

#include "OutputPaths.h"

// Seconds a plan is expected to take, as far as a glance at the file tells: a plain WAV
// file's header gives its length; any other file is estimated from its size at a typical
// compressed rate. Standard input and files that cannot be looked at count as longest, so
// that they start as early as the order given allows.
double ExpectedSeconds(const InputPlan& plan);

// A named input that is not a regular file (nor a directory): a FIFO, a pipe, a device.
// Standard input ("-") is not counted: it is read in its place, as it always has been.
bool IsStreamInput(const InputPlan& plan);

// Indices into `plans`, the longest expected first; equal ones in the order given; the
// stream inputs last, in the order given.
std::vector<size_t> LongestFirst(const std::vector<InputPlan>& plans);

// Indices into `plans` in the order given, the stream inputs moved to the end.
std::vector<size_t> ReportOrder(const std::vector<InputPlan>& plans);
