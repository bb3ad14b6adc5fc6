/*
 * Finds the module that holds the analyser class, loads it and keeps its class factory for
 * creating analysers. Find() tries the host's own places first and the registry after them, and
 * its result carries a flag that decides whether CheckedPath() examines the module before loading.
 * Failures on the way to a factory are thrown as ModuleError, while CreateAnalyser() hands back a
 * plain HRESULT that callers can put into words with DescribeHresult().
 */
#include "AnalyserModule.h"

#include <algorithm>
#include <cstdio>

#include "ModuleInstallLayout.h"
#include "ModuleLocation.h"
#include "filter/IMediaAnalyser.h"
#include "platform/com/FilterRegistry.h"
#include "platform/com/NamedModuleCheck.h"

namespace fs = std::filesystem;

namespace {

// The path to load: a named module only once it has been checked (its links resolved).
fs::path CheckedPath(const FoundModule& found) {
    if (found.inHostLayout) return found.path;
    fs::path resolved;
    std::string why;
    if (!CheckNamedModule(found.path, &resolved, &why))
        throw ModuleError("refusing to load the analyser module " + why);
    return resolved;
}

}  // namespace

// A bare path counts as named from outside, so the false flag sends it through CheckNamedModule().
AnalyserModule::AnalyserModule(const fs::path& path) : AnalyserModule(FoundModule{path, false}) {}

// The path is settled in the initialiser list, so a refused module throws before ComModule::Load()
// can run its code.
AnalyserModule::AnalyserModule(const FoundModule& found) : m_path(CheckedPath(found)) {
    HRESULT hr = S_OK;
    std::string loaderMessage;
    m_module = ComModule::Load(m_path, &hr, &loaderMessage);
    if (!m_module) {
        // The loader's own message says more than the code does, so the code is described only
        // when that message is empty.
        throw ModuleError("cannot load the analyser module " + m_path.string() + ": " +
                          (loaderMessage.empty() ? DescribeHresult(hr) : loaderMessage));
    }
    hr = m_module->GetClassObject(CLSID_MusicAnalyser, IID_IClassFactory, m_factory.put_void());
    // A success code with an empty factory is refused too, because CreateAnalyser() uses m_factory
    // without a test.
    if (FAILED(hr) || !m_factory) {
        throw ModuleError("the module " + m_path.string() + " has no music analyser class (" +
                          DescribeHresult(hr) + ")");
    }
}

// The factory goes before the module it lives in.
AnalyserModule::~AnalyserModule() { m_factory = {}; }

std::vector<fs::path> AnalyserModule::Candidates(
    const fs::path& hostDir, const std::vector<std::string>& installRelativeDirs) {
    std::vector<fs::path> places = {hostDir / kModuleFileName};
    for (const std::string& relative : installRelativeDirs) {
        // Normalising makes different spellings of one directory compare equal: from /opt/app/bin,
        // "../lib" and "../../app/lib" both give /opt/app/lib, and the second is dropped. The
        // order of the list is the order of the search.
        auto place = (hostDir / relative / kModuleFileName).lexically_normal();
        if (std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(std::move(place));
    }
    return places;
}

std::vector<fs::path> AnalyserModule::Candidates(const fs::path& hostDir) {
    return Candidates(
        hostDir, {std::begin(kModuleInstallRelativeDirs), std::end(kModuleInstallRelativeDirs)});
}

FoundModule AnalyserModule::Find(const fs::path& hostDir,
                                 const std::vector<std::string>& installRelativeDirs) {
    std::string tried;
    for (const auto& place : Candidates(hostDir, installRelativeDirs)) {
        // With an error code passed in, is_regular_file() does not throw, so a place that cannot
        // be examined counts as not found and the search goes on.
        std::error_code error;
        if (fs::is_regular_file(place, error)) return {place, true};
        tried += (tried.empty() ? "" : ", ") + place.string();
    }
    // Only now the registry: a record names code to run, and the host's own module comes first.
    std::string refused;
    // Three outcomes are kept apart for the message: a record whose file is absent, a record that
    // was refused, with the reason, and no record at all. A usable record is returned with false,
    // so its module is checked before loading.
    if (auto record = FindRegisteredClass(CLSID_MusicAnalyser, &refused)) {
        std::error_code error;
        if (fs::is_regular_file(record->modulePath, error)) return {record->modulePath, false};
        tried += ", " + record->modulePath.string() + " (the filter registry's record)";
    } else if (!refused.empty()) {
        tried += "; the filter registry was not used: " + refused;
    } else {
        tried += " and the filter registry";
    }
    throw ModuleError("cannot find the analyser module (looked at " + tried + ")");
}

FoundModule AnalyserModule::Find(const fs::path& hostDir) {
    return Find(hostDir,
                {std::begin(kModuleInstallRelativeDirs), std::end(kModuleInstallRelativeDirs)});
}

FoundModule AnalyserModule::Find() { return Find(HostkitDirectory()); }

// The null first argument means that the analyser is created on its own and not aggregated into an
// outer object.
HRESULT AnalyserModule::CreateAnalyser(ComPtr<IBaseFilter>& filter) const {
    return m_factory->CreateInstance(nullptr, IID_IBaseFilter, filter.put_void());
}

std::string DescribeHresult(HRESULT hr) {
    struct Known {
        HRESULT code;
        const char* word;
    };
    static const Known known[] = {
        {E_FAIL, "unspecified failure"},
        {E_OUTOFMEMORY, "out of memory"},
        {E_INVALIDARG, "invalid argument"},
        {E_POINTER, "missing pointer"},
        {E_NOINTERFACE, "interface not supported"},
        {E_ABORT, "aborted"},
        {E_UNEXPECTED, "unexpected call"},
        {REGDB_E_CLASSNOTREG, "class not registered"},
        {CO_E_DLLNOTFOUND, "module not found"},
    };
    static const Known win32[] = {
        {ERROR_FILE_NOT_FOUND, "file not found"},
        {ERROR_PATH_NOT_FOUND, "directory not found"},
        {ERROR_ACCESS_DENIED, "permission denied"},
        {ERROR_INVALID_DATA, "invalid data"},
        {ERROR_WRITE_FAULT, "write failed"},
        {ERROR_HANDLE_DISK_FULL, "disk full"},
        {ERROR_DISK_FULL, "disk full"},
        {ERROR_INVALID_PARAMETER, "invalid parameter"},
        {ERROR_INVALID_NAME, "invalid file name"},
        {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
        {ERROR_MAX_THRDS_REACHED, "no thread could be started"},
    };
    const auto code = static_cast<unsigned>(hr);
    const char* word = nullptr;
    for (const auto& k : known)
        if (k.code == hr) word = k.word;
    // HRESULTs that wrap a Win32 error have 0x8007 in the upper half and the error in the lower:
    // 0x80070070 holds 112, ERROR_DISK_FULL, and gives "disk full (0x80070070)". The first table
    // goes first because some general codes have this form too, such as E_INVALIDARG, 0x80070057.
    if (!word && (code & 0xFFFF0000u) == 0x80070000u) {
        for (const auto& k : win32)
            if (static_cast<unsigned>(k.code) == (code & 0xFFFFu)) word = k.word;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", code);
    return word ? std::string(word) + " (" + hex + ")" : std::string(hex);
}
