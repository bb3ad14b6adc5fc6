/*
 * Runs the work on a second thread while the caller waits in 100 ms slices and takes the GIL only
 * to check for signals. A handler that raises sets cancel, which the work has to watch itself; the
 * call still waits for it to end. The handler's exception then wins over one from the work.
 */
#include "Interruptible.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/ThreadStart.h"

void RunInterruptibly(std::atomic<bool>& cancel, const std::function<void()>& work) {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::exception_ptr failure;
    std::optional<py::error_already_set> raised;

    auto run = [&] {
        try {
            work();
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept and
            // rethrown on the calling thread.
            failure = std::current_exception();
        }
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    };
    std::optional<std::thread> worker = TryStartThread("call", run);
    if (!worker) {
        // No thread to wait beside: the work runs here, and Ctrl-C waits until it is done.
        {
            py::gil_scoped_release unlocked;
            run();
        }
        if (failure) std::rethrow_exception(failure);
        return;
    }
    {
        py::gil_scoped_release unlocked;
        std::unique_lock lock(mutex);
        while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
            // Once a handler has raised, only the end of the work is awaited; signals are not
            // checked again.
            if (raised) continue;
            // The mutex is free while this thread waits for the GIL, so the worker can still
            // report its end.
            lock.unlock();
            {
                py::gil_scoped_acquire locked;
                if (PyErr_CheckSignals() != 0) raised.emplace();
            }
            if (raised) cancel = true;
            lock.lock();
        }
    }
    worker->join();
    // Thrown outside the block above, because a Python exception has to be handled with the GIL
    // held.
    if (raised) throw *raised;
    if (failure) std::rethrow_exception(failure);
}
