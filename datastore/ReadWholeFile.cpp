/*
 * Reads through ReadRegularFile and turns the step it reports as failed into a status naming the
 * attempt and the path.
 */
#include "datastore/ReadWholeFile.h"

#include <cerrno>

#include "platform/RegularFile.h"

FileStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    if (path.empty()) return FileStatus::Failure(E_INVALIDARG, "no file name given");
    RegularFileStep failed{};
    if (ReadRegularFile(path, bytes, &failed)) return FileStatus::Success();
    // Keep other calls out from between the failed read and these cases: they could overwrite
    // errno.
    switch (failed) {
        case RegularFileStep::kOpen:
            return FileStatus::FromErrno(errno, "cannot open", path);
        case RegularFileStep::kExamine:
            return FileStatus::FromErrno(errno, "cannot examine", path);
        // No errno is used here; the fixed access-denied status below answers.
        case RegularFileStep::kNotRegular:
            break;
        case RegularFileStep::kRead:
            return FileStatus::FromErrno(errno, "cannot read", path);
    }
    return FileStatus::Failure(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                               "'" + path + "' is not a regular file");
}
