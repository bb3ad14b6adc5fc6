// The system's internal checks. A failed check writes a log line (standard output, and the
// log file when it exists), shows a message box when switched on, and then lets execution
// go on with the values as they are: no check stops the work.
//
//   TAVLOASSERT(cond);
//   TAVLOASSERT(cond, "details format %d", value);
#pragma once

#include <cstdarg>

#include "diagnostics/PathExists.h"

// MinGW-w64's C99 printf family (the Windows build asks for it) is checked as gnu_printf.
#ifdef __MINGW32__
#define TAVLO_PRINTF_FORMAT(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define TAVLO_PRINTF_FORMAT(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

// Appends one line to the log; true when it reached the log file. Does nothing and returns
// false while "C:\TavloDebug\" does not exist.
bool WriteDebugLog(const char* file, int line, const char* message, const char* detailsFormat, ...)
    TAVLO_PRINTF_FORMAT(4, 5);
bool WriteDebugLogV(const char* file, int line, const char* message, const char* detailsFormat,
                    va_list args);

// Shows the assertion message box while "C:\TavloDebug\ShowAssertDialog.txt" exists.
// detailsFormat is null when the check has no details.
void ReportAssertFailure(const char* file, int line, const char* expr, bool logged,
                         const char* detailsFormat, ...) TAVLO_PRINTF_FORMAT(5, 6);
void ReportAssertFailureV(const char* file, int line, const char* expr, bool logged,
                          const char* detailsFormat, va_list args);

// What a failed TAVLOASSERT runs: the log line, then the report.
void TavloAssertFailed(const char* file, int line, const char* expr);
void TavloAssertFailed(const char* file, int line, const char* expr, const char* detailsFormat, ...)
    TAVLO_PRINTF_FORMAT(4, 5);

#define TAVLOASSERT(cond, ...)                                                         \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            ::TavloAssertFailed(__FILE__, __LINE__, #cond __VA_OPT__(, ) __VA_ARGS__); \
        }                                                                              \
    } while (0)
