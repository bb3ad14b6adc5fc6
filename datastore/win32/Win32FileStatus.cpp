/*
 * Builds the failure text from the system's message for the code, or from the bare number when
 * there is none.
 */
#include "datastore/win32/Win32FileStatus.h"

#include "platform/WideString.h"

FileStatus FileStatusFromWin32(DWORD error, const std::string& what, const std::string& path) {
    // HRESULT_FROM_WIN32(0) is S_OK, which would give a failure a success code.
    if (error == ERROR_SUCCESS) error = ERROR_WRITE_FAULT;
    wchar_t* message = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<LPWSTR>(&message), 0, nullptr);
    std::string text = length != 0 ? WideToUtf8(message) : "error " + std::to_string(error);
    if (message != nullptr) LocalFree(message);
    // Strips the message's ending so it closes the reason cleanly: "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return FileStatus::Failure(HRESULT_FROM_WIN32(error), what + " '" + path + "': " + text);
}
