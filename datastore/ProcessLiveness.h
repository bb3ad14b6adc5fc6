// Whether the process that wrote a temporary file still runs.
#pragma once

long CurrentProcessId();

// True only when no process with this id exists; a process that runs, or might (the test
// cannot tell), is not gone. The calling process is never gone.
bool ProcessIsGone(long pid);
