// The order in which a batch starts its songs: the longest first, so that when there are
// more songs than workers the long ones do not come last and leave the batch waiting for
// them on one core while the others idle. Songs are still reported in the order given.
#pragma once

#include <cstddef>
#include <vector>

#include "OutputPaths.h"

// Seconds a plan is expected to take, as far as a glance at the file tells: a plain WAV
// file's header gives its length; any other file is estimated from its size at a typical
// compressed rate. Standard input and files that cannot be looked at count as longest, so
// that they start as early as the order given allows.
double ExpectedSeconds(const InputPlan& plan);

// Indices into `plans`, the longest expected first; equal ones in the order given.
std::vector<size_t> LongestFirst(const std::vector<InputPlan>& plans);
