// The log line's pieces are cut to their buffers on purpose.
#pragma GCC diagnostic ignored "-Wformat-truncation"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "diagnostics/DebugPaths.h"
#include "diagnostics/TavloAssert.h"
#include "platform/HostPath.h"
#include "platform/PathStrip.h"
#include "platform/RegularFile.h"
#include "platform/StandardOutput.h"

namespace {

constexpr size_t kPieceSize = 260;  // file name, details, location, line
constexpr size_t kTimeSize = 25;
constexpr const char kCutMark[] = "[...]\n";

}  // namespace

bool WriteDebugLogV(const char* file, int line, const char* message, const char* detailsFormat,
                    va_list args) {
    if (!PathExists(kDebugDirectory)) return false;

    char fileName[kPieceSize];
    std::snprintf(fileName, sizeof fileName, "%s", file != nullptr ? file : "");
    PathStripPathA(fileName);

    char timestamp[kTimeSize];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(timestamp, sizeof timestamp, "%Y-%m-%d %H:%M:%S", &local);

    char details[kPieceSize] = "";
    if (detailsFormat != nullptr && *detailsFormat != '\0') {
        std::vsnprintf(details, sizeof details, detailsFormat, args);
    }

    char location[kPieceSize];
    std::snprintf(location, sizeof location, "%s(%d)", fileName, line);

    if (message == nullptr) message = "";
    const char* label = (*message != '\0' && *details != '\0') ? " DETAILS: " : "";

    char text[kPieceSize];
    const int full = std::snprintf(text, sizeof text, "%s\t%-35s\t%s%s%s\n", timestamp, location,
                                   message, label, details);
    if (full < 0) return false;
    size_t length = static_cast<size_t>(full);
    if (length > kPieceSize - 1) {
        // Too long for the line buffer: keep its first 253 characters and mark the cut.
        const size_t keep = kPieceSize - sizeof kCutMark;
        std::memcpy(text + keep, kCutMark, sizeof kCutMark);
        length = kPieceSize - 1;
    }

    WriteStandardOutput(text, length);

    // The log is only appended to: it must exist, must not be read-only, and must be a file
    // (a pipe put there would hold the analysis until someone read it).
    if (_waccess(kDebugLogFile, ACCESS_WRITE) != 0) return false;
    const std::string hostLog = HostPathFromWindows(kDebugLogFile);
    FILE* log = OpenRegularFile(hostLog, "ab");  // binary: the same bytes on every target
    if (log == nullptr) return false;
    const bool written = std::fwrite(text, 1, length, log) == length;
    return std::fclose(log) == 0 && written;
}

bool WriteDebugLog(const char* file, int line, const char* message, const char* detailsFormat,
                   ...) {
    va_list args;
    va_start(args, detailsFormat);
    const bool logged = WriteDebugLogV(file, line, message, detailsFormat, args);
    va_end(args);
    return logged;
}
