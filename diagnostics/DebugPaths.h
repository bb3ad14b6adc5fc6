// The fixed paths of the diagnostic switches and files.
#pragma once

inline constexpr const wchar_t* kDebugDirectory = L"C:\\TavloDebug\\";
inline constexpr const wchar_t* kDebugLogFile = L"C:\\TavloDebug\\Log.txt";
inline constexpr const char* kDebugLogFileText = "C:\\TavloDebug\\Log.txt";
inline constexpr const wchar_t* kShowAssertDialogFile = L"C:\\TavloDebug\\ShowAssertDialog.txt";
