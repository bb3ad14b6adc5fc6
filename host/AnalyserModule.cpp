/*
 * Locates the analyser module's file, loads it and keeps its class factory, from which
 * CreateAnalyser makes filters without a further lookup. Find yields a path to construct the
 * object with; the constructor throws ModuleError unless it got both the module and the factory,
 * so an object that exists can create analysers. DescribeHresult words the failure codes for these
 * messages.
 */
#include "AnalyserModule.h"

#include "Printf.h"
#include "filter/IMediaAnalyser.h"

#ifndef TAVLO_MODULE_FILE_NAME
#error "the build names the module's file"
#endif
#ifndef TAVLO_MODULE_INSTALL_RELATIVE_DIR
#error "the build names where the installation puts the module relative to the program"
#endif

AnalyserModule::AnalyserModule(const std::filesystem::path& path) : m_path(path) {
    HRESULT hr = S_OK;
    std::string loaderMessage;
    m_module = ComModule::Load(path, &hr, &loaderMessage);
    if (!m_module) {
        // The loader's own message, when there is one, takes the place of the general wording for
        // hr.
        throw ModuleError("cannot load the analyser module " + path.string() + ": " +
                          (loaderMessage.empty() ? DescribeHresult(hr) : loaderMessage));
    }
    hr = m_module->GetClassObject(CLSID_MusicAnalyser, IID_IClassFactory, m_factory.put_void());
    // A success code with an empty factory is refused too, because CreateAnalyser uses m_factory
    // without testing it.
    if (FAILED(hr) || !m_factory) {
        throw ModuleError("the module " + path.string() + " has no music analyser class (" +
                          DescribeHresult(hr) + ")");
    }
}

// The factory goes before the module it lives in.
AnalyserModule::~AnalyserModule() { m_factory = {}; }

std::vector<std::filesystem::path> AnalyserModule::Candidates(
    const std::filesystem::path& programDir) {
    // The order is the order of preference, since Find takes the first place that holds a file.
    // The registered module comes last and only when the class has a record.
    std::vector<std::filesystem::path> places = {
        programDir / TAVLO_MODULE_FILE_NAME,
        (programDir / TAVLO_MODULE_INSTALL_RELATIVE_DIR / TAVLO_MODULE_FILE_NAME)
            .lexically_normal(),
    };
    if (auto record = FindRegisteredClass(CLSID_MusicAnalyser))
        places.push_back(record->modulePath);
    return places;
}

std::filesystem::path AnalyserModule::Find(const std::filesystem::path& programDir) {
    std::string tried;
    for (const auto& place : Candidates(programDir)) {
        std::error_code error;
        // With an error_code, a place that is missing or cannot be examined counts as not found
        // instead of throwing, and the search goes on to the next.
        if (std::filesystem::is_regular_file(place, error)) return place;
        tried += (tried.empty() ? "" : ", ") + place.string();
    }
    throw ModuleError("cannot find the analyser module (looked at " + tried +
                      " and the filter registry); name it with --module");
}

HRESULT AnalyserModule::CreateAnalyser(ComPtr<IBaseFilter>& filter) const {
    // The null first argument asks for an object that is not aggregated into another. A failure
    // comes back as the HRESULT, not as an exception.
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
        {E_ACCESSDENIED, "access denied"},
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
        {ERROR_FILENAME_EXCED_RANGE, "file name too long"},
    };
    const auto code = static_cast<unsigned>(hr);
    for (const auto& k : known)
        if (k.code == hr) return Printf("%s, 0x%08X", k.word, code);
    // Codes of this form wrap a Win32 error in their low 16 bits: 0x80070002 holds 2,
    // ERROR_FILE_NOT_FOUND, and reads "file not found, 0x80070002". The table of whole codes is
    // searched first, so its wording wins where both could match.
    if ((code & 0xFFFF0000u) == 0x80070000u) {
        for (const auto& k : win32)
            if (static_cast<unsigned>(k.code) == (code & 0xFFFFu))
                return Printf("%s, 0x%08X", k.word, code);
    }
    return Printf("0x%08X", code);
}
