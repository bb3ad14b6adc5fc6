/*
 * Keeps class records as JSON files on disk and turns them back into RegisteredClass values. On
 * the way in, RegisterTemplates builds a record from each template with RecordFromTemplate, and
 * WriteRegistration puts it through ToJson into a file. On the way out, the lookups first have
 * TrustedRegistryDirectory pass the folder, then ReadRecord checks, reads and parses each file. No
 * record is cached in memory, so a lookup sees what the disk holds at that moment. ToJson and
 * FromJson must agree on every key.
 */
#include "platform/com/FilterRegistry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/WideString.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/NamedModuleCheck.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// An unset variable and an empty one both give an empty string, so callers need a single empty()
// test to move on to the next choice.
std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// Used by the writing side. FindRegisteredClass builds the same file name itself on the directory
// it has checked, so a change to the name format has to be made in both places.
fs::path RecordPath(REFCLSID clsid) {
    return FilterRegistryDirectory() / (GuidToString(clsid) + ".json");
}

// Throws when the key is absent, the value is not a string or the text is not a GUID. ReadRecord
// catches it, so one bad field drops the whole record.
GUID GuidField(const json& object, const char* key) {
    GUID guid = GUID_NULL;
    if (!GuidFromString(object.at(key).get<std::string>(), &guid)) {
        throw std::runtime_error("bad GUID");
    }
    return guid;
}

std::wstring WideField(const json& object, const char* key) {
    return Utf8ToWide(object.at(key).get<std::string>());
}

json ToJson(const RegisteredClass& record) {
    json j;
    j["clsid"] = GuidToString(record.clsid);
    j["name"] = WideToUtf8(record.name);
    j["module"] = record.modulePath.string();
    // The "filter" key is written for filters alone, because its presence is what FromJson reads
    // back as isFilter.
    if (record.isFilter) {
        json pins = json::array();
        for (const RegisteredPin& pin : record.pins) {
            json types = json::array();
            for (const RegisteredMediaType& type : pin.mediaTypes) {
                types.push_back({{"major", GuidToString(type.majorType)},
                                 {"minor", GuidToString(type.minorType)}});
            }
            pins.push_back({{"name", WideToUtf8(pin.name)},
                            {"rendered", pin.rendered},
                            {"output", pin.output},
                            {"zero", pin.zero},
                            {"many", pin.many},
                            {"connectsToFilter", GuidToString(pin.connectsToFilter)},
                            {"connectsToPin", WideToUtf8(pin.connectsToPin)},
                            {"mediaTypes", types}});
        }
        j["filter"] = {{"merit", record.merit}, {"pins", pins}};
    }
    return j;
}

RegisteredClass FromJson(const json& j) {
    RegisteredClass record;
    record.clsid = GuidField(j, "clsid");
    record.name = WideField(j, "name");
    record.modulePath = j.at("module").get<std::string>();
    if (j.contains("filter")) {
        const json& filter = j.at("filter");
        record.isFilter = true;
        record.merit = filter.at("merit").get<DWORD>();
        for (const json& p : filter.at("pins")) {
            RegisteredPin pin;
            pin.name = WideField(p, "name");
            pin.rendered = p.at("rendered").get<bool>();
            pin.output = p.at("output").get<bool>();
            pin.zero = p.at("zero").get<bool>();
            pin.many = p.at("many").get<bool>();
            pin.connectsToFilter = GuidField(p, "connectsToFilter");
            pin.connectsToPin = WideField(p, "connectsToPin");
            for (const json& t : p.at("mediaTypes")) {
                pin.mediaTypes.push_back({GuidField(t, "major"), GuidField(t, "minor")});
            }
            record.pins.push_back(std::move(pin));
        }
    }
    return record;
}

// The record's text, when it is a regular file nobody but its owner and root can have written
// (a record names code that will run). Opened without blocking, so that a pipe planted as a
// record is refused instead of waiting for a writer.
std::optional<std::string> ReadTrustedRecord(const fs::path& path, std::string* why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;  // no record
    std::string text;
    struct stat attributes {};
    // Asks the open descriptor, not the path, so the attributes belong to the very file read below
    // even if a new record is renamed over the path meanwhile. Both branches assign *why, so a
    // reason left by an earlier file cannot block this one.
    if (fstat(fd, &attributes) != 0 || !S_ISREG(attributes.st_mode)) {
        *why = path.string() + " is not a regular file";
    } else {
        *why = WhyOthersCouldChange(path, attributes, false);
    }
    char buffer[4096];
    ssize_t n = 0;
    // An empty *why doubles as the go-ahead: a file that failed the checks is never read. A read
    // of 0 bytes is the end of the file, and a read interrupted by a signal is tried again.
    while (why->empty() && (n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *why = "cannot read " + path.string();
            break;
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    // Read errors leave the loop by break rather than return, so that the descriptor is closed
    // here; text read before the error is then dropped.
    close(fd);
    if (!why->empty()) return std::nullopt;
    return text;
}

std::optional<RegisteredClass> ReadRecord(const fs::path& path, std::string* why) {
    const std::optional<std::string> text = ReadTrustedRecord(path, why);
    if (!text) return std::nullopt;
    try {
        return FromJson(json::parse(*text));
    } catch (const std::exception&) {
        // Malformed JSON and missing or mistyped fields end here with *why still empty: a reason
        // is given for a refused or unreadable file, not for bad contents.
        return std::nullopt;
    }
}

// Also takes the error_code values of std::filesystem, which are errno numbers on POSIX systems.
// EACCES gives E_ACCESSDENIED; a full disk (ENOSPC) gives E_FAIL.
HRESULT HresultFromErrno(int error) {
    return error == EACCES || error == EPERM ? E_ACCESSDENIED : E_FAIL;
}

// Null strings become empty ones, since a std::wstring must not be built from a null pointer, and
// null GUID pointers become the null GUID. m_ClsID has no such fallback and must be set.
RegisteredClass RecordFromTemplate(const fs::path& modulePath, const CFactoryTemplate& t) {
    RegisteredClass record;
    record.clsid = *t.m_ClsID;
    record.name = t.m_Name != nullptr ? t.m_Name : L"";
    record.modulePath = modulePath;
    if (const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter) {
        record.isFilter = true;
        // The filter's own name replaces the template's, so this is the name
        // FindRegisteredFilterByName compares with.
        if (setup->strName != nullptr) record.name = setup->strName;
        record.merit = setup->dwMerit;
        for (UINT i = 0; i < setup->nPins; ++i) {
            const AMOVIESETUP_PIN& p = setup->lpPin[i];
            RegisteredPin pin;
            pin.name = p.strName != nullptr ? p.strName : L"";
            // A BOOL may hold any non-zero value for true, so it is compared with FALSE: 2 or -1
            // also becomes true.
            pin.rendered = p.bRendered != FALSE;
            pin.output = p.bOutput != FALSE;
            pin.zero = p.bZero != FALSE;
            pin.many = p.bMany != FALSE;
            pin.connectsToFilter =
                p.clsConnectsToFilter != nullptr ? *p.clsConnectsToFilter : CLSID_NULL;
            pin.connectsToPin = p.strConnectsToPin != nullptr ? p.strConnectsToPin : L"";
            for (UINT k = 0; k < p.nMediaTypes; ++k) {
                const AMOVIESETUP_MEDIATYPE& type = p.lpMediaType[k];
                pin.mediaTypes.push_back(
                    {type.clsMajorType != nullptr ? *type.clsMajorType : GUID_NULL,
                     type.clsMinorType != nullptr ? *type.clsMinorType : GUID_NULL});
            }
            record.pins.push_back(std::move(pin));
        }
    }
    return record;
}

}  // namespace

// With HOME missing too, the result is the relative ".local/share/tavlo/registry", which the
// callers' is_absolute tests turn down.
fs::path FilterRegistryDirectory() {
    if (std::string dir = NonEmptyEnv("TAVLO_REGISTRY"); !dir.empty()) return dir;
    if (std::string data = NonEmptyEnv("XDG_DATA_HOME"); !data.empty()) {
        return fs::path(data) / "tavlo" / "registry";
    }
    return fs::path(NonEmptyEnv("HOME")) / ".local" / "share" / "tavlo" / "registry";
}

std::optional<fs::path> TrustedRegistryDirectory(std::string* why) {
    fs::path dir = FilterRegistryDirectory();
    if (!dir.is_absolute()) {
        *why = "its location " + dir.string() +
               " is relative (set HOME, XDG_DATA_HOME or TAVLO_REGISTRY to an absolute path)";
        return std::nullopt;
    }
    struct stat attributes {};
    // A directory that does not exist yet is not an error: its path is returned, and the lookups
    // then find no records in it.
    if (stat(dir.c_str(), &attributes) == 0) {
        *why = WhyOthersCouldChangeFolders(dir);
        if (!why->empty()) return std::nullopt;
    }
    return dir;
}

HRESULT WriteRegistration(const RegisteredClass& record) {
    std::error_code ec;
    const fs::path dir = FilterRegistryDirectory();
    // A relative location would be another one in every directory a program runs in.
    if (!dir.is_absolute()) return E_INVALIDARG;
    fs::create_directories(dir, ec);
    if (ec) return HresultFromErrno(ec.value());
    const fs::path target = RecordPath(record.clsid);
    // Written beside the record and renamed over it, so a reader never sees half a record.
    const fs::path temporary = target.string() + ".tmp" + std::to_string(getpid());
    {
        // The process id keeps two processes registering the same class out of each other's
        // temporary file. A leftover such as "{...}.json.tmp1234" has the extension ".tmp1234", so
        // ListRegisteredClasses passes over it.
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return HresultFromErrno(errno);
        out << ToJson(record).dump(2) << '\n';
        // Buffered text may reach the disk only at close, so a full disk can show up here. Testing
        // the stream before closing could let a truncated file replace a good record.
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return E_FAIL;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        // A separate error code, so that the clean-up does not overwrite the rename error returned
        // below.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return HresultFromErrno(ec.value());
    }
    return S_OK;
}

HRESULT RemoveRegistration(REFCLSID clsid) {
    if (!FilterRegistryDirectory().is_absolute()) return E_INVALIDARG;
    std::error_code ec;
    // remove sets no error for a file that does not exist, which is how a missing record comes to
    // give S_OK.
    fs::remove(RecordPath(clsid), ec);
    return ec ? HresultFromErrno(ec.value()) : S_OK;
}

std::optional<RegisteredClass> FindRegisteredClass(REFCLSID clsid, std::string* why) {
    std::string ignored;
    // The helpers write their reason without a null test, so a local string stands in when the
    // caller wants none. Clearing it keeps old text of the caller's from passing for a reason.
    std::string& reason = why != nullptr ? *why : ignored;
    reason.clear();
    const std::optional<fs::path> dir = TrustedRegistryDirectory(&reason);
    if (!dir) return std::nullopt;
    return ReadRecord(*dir / (GuidToString(clsid) + ".json"), &reason);
}

// Reads the whole registry at each call and compares names exactly, case included. A class without
// filter data is passed over even if its name matches.
std::optional<RegisteredClass> FindRegisteredFilterByName(const std::wstring& name) {
    for (RegisteredClass& record : ListRegisteredClasses()) {
        if (record.isFilter && record.name == name) return std::move(record);
    }
    return std::nullopt;
}

std::vector<RegisteredClass> ListRegisteredClasses() {
    std::vector<fs::path> files;
    std::string why;
    const std::optional<fs::path> dir = TrustedRegistryDirectory(&why);
    if (!dir) return {};
    std::error_code ec;
    // With ec given, a directory that cannot be opened yields an empty range instead of an
    // exception, so the list is simply empty.
    for (const fs::directory_entry& entry : fs::directory_iterator(*dir, ec)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting the file names gives CLSID order, which also decides
    // which of two filters with the same name is found first.
    std::sort(files.begin(), files.end());
    std::vector<RegisteredClass> records;
    for (const fs::path& file : files) {
        if (std::optional<RegisteredClass> record = ReadRecord(file, &why)) {
            records.push_back(std::move(*record));
        }
    }
    return records;
}

HRESULT RegisterTemplates(const fs::path& modulePath, const CFactoryTemplate* templates, int count,
                          BOOL bRegister) {
    HRESULT result = S_OK;
    for (int i = 0; i < count; ++i) {
        const HRESULT hr = bRegister
                               ? WriteRegistration(RecordFromTemplate(modulePath, templates[i]))
                               : RemoveRegistration(*templates[i].m_ClsID);
        // A failure does not stop the loop; the first one is kept. Results of S_OK, E_ACCESSDENIED
        // and E_FAIL return E_ACCESSDENIED, with all three templates attempted.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}
