// Long work without the GIL that Ctrl-C still stops.
#pragma once

#include <pybind11/pybind11.h>

#include <atomic>
#include <functional>

namespace py = pybind11;

// Runs `work` on a thread of its own while the calling thread, without the GIL, looks every
// 100 ms whether Python has a signal to handle (Ctrl-C). When the handler raises, `cancel`
// is set, the work is waited for and what the handler raised is raised; otherwise an
// exception of the work is rethrown here. Call with the GIL held.
void RunInterruptibly(std::atomic<bool>& cancel, const std::function<void()>& work);
