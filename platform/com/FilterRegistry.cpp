#include "platform/com/FilterRegistry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/WideString.h"
#include "platform/com/ClassFactory.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

fs::path RecordPath(REFCLSID clsid) {
    return FilterRegistryDirectory() / (GuidToString(clsid) + ".json");
}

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

std::optional<RegisteredClass> ReadRecord(const fs::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    try {
        return FromJson(json::parse(in));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HRESULT HresultFromErrno(int error) {
    return error == EACCES || error == EPERM ? E_ACCESSDENIED : E_FAIL;
}

RegisteredClass RecordFromTemplate(const fs::path& modulePath, const CFactoryTemplate& t) {
    RegisteredClass record;
    record.clsid = *t.m_ClsID;
    record.name = t.m_Name != nullptr ? t.m_Name : L"";
    record.modulePath = modulePath;
    if (const AMOVIESETUP_FILTER* setup = t.m_pAMovieSetup_Filter) {
        record.isFilter = true;
        if (setup->strName != nullptr) record.name = setup->strName;
        record.merit = setup->dwMerit;
        for (UINT i = 0; i < setup->nPins; ++i) {
            const AMOVIESETUP_PIN& p = setup->lpPin[i];
            RegisteredPin pin;
            pin.name = p.strName != nullptr ? p.strName : L"";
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

fs::path FilterRegistryDirectory() {
    if (std::string dir = NonEmptyEnv("TAVLO_REGISTRY"); !dir.empty()) return dir;
    if (std::string data = NonEmptyEnv("XDG_DATA_HOME"); !data.empty()) {
        return fs::path(data) / "tavlo" / "registry";
    }
    return fs::path(NonEmptyEnv("HOME")) / ".local" / "share" / "tavlo" / "registry";
}

HRESULT WriteRegistration(const RegisteredClass& record) {
    std::error_code ec;
    const fs::path dir = FilterRegistryDirectory();
    fs::create_directories(dir, ec);
    if (ec) return HresultFromErrno(ec.value());
    const fs::path target = RecordPath(record.clsid);
    // Written beside the record and renamed over it, so a reader never sees half a record.
    const fs::path temporary = target.string() + ".tmp" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::trunc);
        if (!out) return HresultFromErrno(errno);
        out << ToJson(record).dump(2) << '\n';
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return E_FAIL;
        }
    }
    fs::rename(temporary, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return HresultFromErrno(ec.value());
    }
    return S_OK;
}

HRESULT RemoveRegistration(REFCLSID clsid) {
    std::error_code ec;
    fs::remove(RecordPath(clsid), ec);
    return ec ? HresultFromErrno(ec.value()) : S_OK;
}

std::optional<RegisteredClass> FindRegisteredClass(REFCLSID clsid) {
    return ReadRecord(RecordPath(clsid));
}

std::optional<RegisteredClass> FindRegisteredFilterByName(const std::wstring& name) {
    for (RegisteredClass& record : ListRegisteredClasses()) {
        if (record.isFilter && record.name == name) return std::move(record);
    }
    return std::nullopt;
}

std::vector<RegisteredClass> ListRegisteredClasses() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(FilterRegistryDirectory(), ec)) {
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<RegisteredClass> records;
    for (const fs::path& file : files) {
        if (std::optional<RegisteredClass> record = ReadRecord(file)) {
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
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    return result;
}
