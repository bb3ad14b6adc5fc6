// Existence test of a diagnostic switch (a file or a directory), asked at the moment of use.
#pragma once

// True when a file or directory of that name exists; the thread's last-error code is the
// same after the call as before it.
bool PathExists(const wchar_t* path);
