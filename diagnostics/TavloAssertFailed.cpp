/*
 * Runs a failed check's two steps in order: the log line first, because whether it reached the log
 * file decides which closing hint the message box shows. The overload without details goes through
 * two variadic helpers, whose purpose is to supply a valid va_list.
 */
#include <cstdio>

#include "diagnostics/TavloAssert.h"

namespace {

constexpr size_t kMessageSize = 1024;

// Both paths need a va_list; a check without details passes an empty one through here.
bool LogWithoutDetails(const char* file, int line, const char* message, ...) {
    va_list none;
    va_start(none, message);
    const bool logged = WriteDebugLogV(file, line, message, "", none);
    va_end(none);
    return logged;
}

void ReportWithoutDetails(const char* file, int line, const char* expr, bool logged, ...) {
    va_list none;
    va_start(none, logged);
    ReportAssertFailureV(file, line, expr, logged, nullptr, none);
    va_end(none);
}

}  // namespace

void TavloAssertFailed(const char* file, int line, const char* expr) {
    char message[kMessageSize];
    std::snprintf(message, sizeof message, "ASSERT FAILED: (%s)", expr);
    const bool logged = LogWithoutDetails(file, line, message);
    ReportWithoutDetails(file, line, expr, logged);
}

void TavloAssertFailed(const char* file, int line, const char* expr, const char* detailsFormat,
                       ...) {
    char message[kMessageSize];
    std::snprintf(message, sizeof message, "ASSERT FAILED: (%s)", expr);
    va_list args;
    va_start(args, detailsFormat);
    va_list again;
    // Reading arguments through a va_list uses it up, so the report gets its own copy, taken
    // before the log line can consume the first.
    va_copy(again, args);
    const bool logged = WriteDebugLogV(file, line, message, detailsFormat, args);
    ReportAssertFailureV(file, line, expr, logged, detailsFormat, again);
    va_end(again);
    va_end(args);
}
