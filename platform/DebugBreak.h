// A debugger breakpoint in the calling thread. Without a debugger attached there is
// nobody to catch the trap, so the call only notes that on standard error and returns.
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

bool IsDebuggerPresent();
void DebugBreak();
