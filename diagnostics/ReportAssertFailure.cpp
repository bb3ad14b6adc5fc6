/*
 * Builds the text of an assertion message box in one fixed buffer and acts on the button pressed.
 * The pieces go through Append or AppendV, which share a running length, so a long expression or
 * details text crowds out the pieces after it instead of running past the buffer. The variadic
 * entry point only packs its arguments for the va_list one.
 */
#include <cstdio>

#include "diagnostics/DebugPaths.h"
#include "diagnostics/TavloAssert.h"
#include "platform/DebugBreak.h"
#include "platform/MessageBox.h"
#include "platform/StandardOutput.h"

namespace {

constexpr size_t kBoxSize = 1024;
// Choosing Abort ends the process; an aborted process must not look successful.
constexpr int kAbortExitCode = 3;

// Appends formatted text at *used, never past the buffer's end.
void Append(char* buffer, size_t& used, const char* format, ...) TAVLO_PRINTF_FORMAT(3, 4);
void AppendV(char* buffer, size_t& used, const char* format, va_list args) {
    if (used >= kBoxSize - 1) return;
    const int n = std::vsnprintf(buffer + used, kBoxSize - used, format, args);
    if (n > 0) used += static_cast<size_t>(n);
    // vsnprintf returns the length the whole text would have had, so a cut piece takes the count
    // past the end: with 1000 used and 100 more wanted it reaches 1100 and is brought back to
    // 1023.
    if (used > kBoxSize - 1) used = kBoxSize - 1;
}
void Append(char* buffer, size_t& used, const char* format, ...) {
    va_list args;
    va_start(args, format);
    AppendV(buffer, used, format, args);
    va_end(args);
}

}  // namespace

void ReportAssertFailureV(const char* file, int line, const char* expr, bool logged,
                          const char* detailsFormat, va_list args) {
    if (!PathExists(kShowAssertDialogFile)) return;

    char text[kBoxSize] = "";
    size_t used = 0;
    Append(text, used, "Debug assertion failed!\n\nFile:\t%s\nLine:\t%d\nExpr:\t%s",
           file != nullptr ? file : "", line, expr != nullptr ? expr : "");
    // args is read only when there is a format, so a null format may come with an empty va_list.
    if (detailsFormat != nullptr) {
        Append(text, used, "%s", "\nDetails:\t");
        AppendV(text, used, detailsFormat, args);
    }
    if (logged) {
        Append(text, used, "\n\nFailure has been logged to %s", kDebugLogFileText);
    } else {
        Append(text, used, "\n\nCreate %s to log assert failures.", kDebugLogFileText);
    }
    Append(text, used, "%s", "\n\n(Press Retry to debug the application.)");
    text[kBoxSize - 1] = '\0';

    switch (MessageBoxA(nullptr, text, "TAVLOASSERT failed!", MB_ABORTRETRYIGNORE | MB_ICONERROR)) {
        case IDABORT:
            ExitProcessNormally(kAbortExitCode);
        case IDRETRY:
            DebugBreak();
            return;
        // Ignore ends here, and so does a box that could not be shown (result 0).
        default:
            return;
    }
}

void ReportAssertFailure(const char* file, int line, const char* expr, bool logged,
                         const char* detailsFormat, ...) {
    va_list args;
    va_start(args, detailsFormat);
    ReportAssertFailureV(file, line, expr, logged, detailsFormat, args);
    va_end(args);
}
