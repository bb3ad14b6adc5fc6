// Reading a whole regular file on Windows (binary: the bytes as they are on disk); the
// reasons are the system's words for its own error codes.
#include "datastore/ReadWholeFile.h"

#include "datastore/win32/Win32FileStatus.h"
#include "platform/RegularFile.h"

FileStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    RegularFileStep failed{};
    if (ReadRegularFile(path, bytes, &failed)) return FileStatus::Success();
    switch (failed) {
        case RegularFileStep::kOpen:
        case RegularFileStep::kExamine:
            return FileStatusFromWin32(GetLastError(), "cannot open", path);
        case RegularFileStep::kNotRegular:
            break;
        case RegularFileStep::kRead:
            return FileStatusFromWin32(GetLastError(), "cannot read", path);
    }
    return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                               "'" + path + "' is not a regular file");
}
