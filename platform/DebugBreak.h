// A debugger breakpoint in the calling thread. Without a debugger attached there is
// nobody to catch the trap, so the call only notes that on standard error and returns.
#pragma once

bool IsDebuggerPresent();
void DebugBreak();
