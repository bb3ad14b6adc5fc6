// A run cancelled by a signal while it waits for bytes that may never come (a list on a
// FIFO or a pipe whose writer stays silent): the signal handler notes the interruption, and
// a waiting read wakes up at once, also when the signal came just before it began to wait.
#pragma once

#include <stdexcept>

// A wait given up because the run was interrupted.
class Interrupted : public std::runtime_error {
  public:
    Interrupted() : std::runtime_error("interrupted") {}
};

// Makes the descriptor that wakes waiting reads; called once, before the signal handlers
// are installed. Without it (or when it cannot be made) waits still end at the signal,
// since the handlers are installed without restarting.
void PrepareInterruption() noexcept;

// Async-signal-safe: for the signal handler.
void NoteInterruption() noexcept;

bool WasInterrupted() noexcept;

// Waits until `fd` can be read (or has hung up); throws Interrupted once the run is
// interrupted. False, with errno set, when the descriptor cannot be waited on.
bool WaitToRead(int fd);
