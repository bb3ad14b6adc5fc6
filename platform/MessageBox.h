// The Win32 message box, on a text terminal: the text goes to standard error and the
// answer comes from the terminal when standard input and standard error are terminals;
// otherwise nobody can answer and the box answers Ignore (or the default button's answer).
#pragma once

#ifdef _WIN32
#error "the stand-in's header in a Windows build: platform/win32/include must come first"
#endif

#include <functional>

#include "platform/Win32Types.h"

constexpr UINT MB_OK = 0x0;
constexpr UINT MB_ABORTRETRYIGNORE = 0x2;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONSTOP = MB_ICONERROR;
constexpr UINT MB_TYPEMASK = 0xF;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Test seam: while set, the box calls this instead of asking anyone and returns its answer.
// The text is still written to standard error. Pass an empty function to restore.
using MessageBoxResponder = std::function<int(const char* text, const char* caption, UINT type)>;
void SetMessageBoxResponder(MessageBoxResponder responder);
