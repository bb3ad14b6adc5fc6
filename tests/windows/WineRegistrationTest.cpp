// Registration through Wine's own regsvr32: the class under HKEY_CLASSES_ROOT with its
// in-process server, the filter in the legacy DirectShow category with its merit; /u takes
// both away. And the DLL goes when nothing of it is used (CoFreeUnusedLibrariesEx).
#include <gtest/gtest.h>

#include "WineSupport.h"
#include "platform/WideString.h"

namespace {

// The same class ID stands in both keys: once as the COM class itself, once as an instance under
// the filter category's ID. Regsvr32 has to write and remove the two together.
const wchar_t kClassKey[] = L"CLSID\\{58765D78-2274-4909-ABA8-2232DD8F4FF2}";
const wchar_t kFilterKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\"
    L"{58765D78-2274-4909-ABA8-2232DD8F4FF2}";

// Any failure to open counts as absence, a denied access included.
bool KeyExists(const wchar_t* key) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// A null name reads the key's default value. The size is in bytes, not characters. A value that is
// absent, not a string or too long for the buffer gives "<missing>", which a failed comparison
// then prints.
std::wstring StringValue(const std::wstring& key, const wchar_t* name) {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return L"<missing>";
    }
    return value;
}

// The call replaces size with the number of bytes stored, and the vector is cut to it. Failure
// gives an empty vector, which the caller's length check catches.
std::vector<BYTE> BinaryValue(const std::wstring& key, const wchar_t* name) {
    std::vector<BYTE> value(4096);
    DWORD size = DWORD(value.size());
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_BINARY, nullptr, value.data(),
                     &size) != ERROR_SUCCESS) {
        return {};
    }
    value.resize(size);
    return value;
}

// Wine's regsvr32 (the system's tool), silent; its exit code.
DWORD RunRegsvr32(const std::wstring& arguments) {
    // The path is quoted because it may contain spaces. The string is not const, since
    // CreateProcessW may write into the command line it is given.
    std::wstring command =
        L"regsvr32.exe /s " + arguments + L" \"" + winetest::ModulePath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        // An error code other than 0, so a tool that could not be started does not look like a
        // successful run.
        return GetLastError();
    }
    // Asked before the process has ended, GetExitCodeProcess would give STILL_ACTIVE instead of
    // the tool's result.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

void ExpectRegistered() {
    const std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
    EXPECT_EQ(WideToUtf8(StringValue(server, nullptr)), WideToUtf8(winetest::ModulePath()));
    EXPECT_EQ(WideToUtf8(StringValue(server, L"ThreadingModel")), "Both");
    EXPECT_EQ(WideToUtf8(StringValue(kFilterKey, L"FriendlyName")), "Tavlo Music Analyser");
    // The filter data: version 2, then the merit (do not use), one pin.
    const std::vector<BYTE> data = BinaryValue(kFilterKey, L"FilterData");
    // Guards the twelve bytes indexed below. An ASSERT leaves this function but not the test that
    // called it.
    ASSERT_GE(data.size(), 12u);
    EXPECT_EQ(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24, 2);
    // The numbers are stored with the lowest byte first: 00 00 20 00 puts 0x20 in the third byte,
    // which makes 0x200000, MERIT_DO_NOT_USE.
    EXPECT_EQ(data[4] | data[5] << 8 | data[6] << 16 | data[7] << 24, MERIT_DO_NOT_USE);
    EXPECT_EQ(data[8] | data[9] << 8 | data[10] << 16 | data[11] << 24, 1);
}

TEST(WineRegistration, Regsvr32WritesTheClassAndTheFilter) {
    ASSERT_EQ(RunRegsvr32(L""), 0u);
    ExpectRegistered();
}

TEST(WineRegistration, UnregisteringRemovesBothAndRegisteringAgainRestoresThem) {
    ASSERT_EQ(RunRegsvr32(L"/u"), 0u);
    EXPECT_FALSE(KeyExists(kClassKey));
    EXPECT_FALSE(KeyExists(kFilterKey));
    ComRef<IBaseFilter> analyser;
    EXPECT_EQ(CoCreateInstance(CLSID_MusicAnalyser, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               analyser.PutVoid()),
              REGDB_E_CLASSNOTREG);
    // Removing what is not there is no failure.
    EXPECT_EQ(RunRegsvr32(L"/u"), 0u);

    // Registered again not just as a check: the next test creates the analyser through the
    // registry and needs the class there.
    ASSERT_EQ(RunRegsvr32(L""), 0u);
    ExpectRegistered();
}

TEST(WineRegistration, TheDllIsUnloadedOnceNothingOfItIsUsed) {
    {
        // The inner block holds the sole reference to the filter, and its end releases it, after
        // which the DLL may go.
        ComRef<IBaseFilter> analyser;
        ASSERT_HRESULT_SUCCEEDED(CoCreateInstance(CLSID_MusicAnalyser, nullptr,
                                                  CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                                  analyser.PutVoid()));
        ASSERT_NE(GetModuleHandleW(L"musicanalyser.dll"), nullptr);
        // In use: it stays.
        CoFreeUnusedLibrariesEx(0, 0);
        EXPECT_NE(GetModuleHandleW(L"musicanalyser.dll"), nullptr);
    }
    // A delay of 0 asks for unloading at once; the default delay could keep the DLL loaded past
    // the check. GetModuleHandleW takes no reference, so the checks themselves do not hold it.
    CoFreeUnusedLibrariesEx(0, 0);
    EXPECT_EQ(GetModuleHandleW(L"musicanalyser.dll"), nullptr);
}

}  // namespace
