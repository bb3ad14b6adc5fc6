// The registry of classes and filters that modules register themselves in: a directory
// with one JSON record per class, named after its CLSID ("{...}.json"). The directory is
// $TAVLO_REGISTRY, else $XDG_DATA_HOME/tavlo/registry, else ~/.local/share/tavlo/registry;
// it is read at every call, so a test can point it at a temporary directory.
//
// A record names a module whose code will run when its class is asked for. So records are
// read only from an absolute location (a relative one would be found in whatever directory
// a program runs in), and only when neither the record nor the directory can have been
// written by users other than its owner and root.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Guid.h"

class CFactoryTemplate;

struct RegisteredMediaType {
    GUID majorType = GUID_NULL;
    GUID minorType = GUID_NULL;
};

struct RegisteredPin {
    std::wstring name;
    bool rendered = false;
    bool output = false;
    bool zero = false;
    bool many = false;
    GUID connectsToFilter = GUID_NULL;
    std::wstring connectsToPin;
    std::vector<RegisteredMediaType> mediaTypes;
};

// One record. isFilter is false for a class registered without filter setup data; merit
// and pins are then empty.
struct RegisteredClass {
    CLSID clsid = GUID_NULL;
    std::wstring name;
    std::filesystem::path modulePath;
    bool isFilter = false;
    DWORD merit = 0;
    std::vector<RegisteredPin> pins;
};

std::filesystem::path FilterRegistryDirectory();
// FilterRegistryDirectory() when records may be read from it; otherwise nothing, with *why
// saying what is wrong with it.
std::optional<std::filesystem::path> TrustedRegistryDirectory(std::string* why);

// Writes the record (creating the directory), replacing an earlier one for the class.
HRESULT WriteRegistration(const RegisteredClass& record);
// Removes the class's record; S_OK also when there was none. Both refuse a relative location
// (E_INVALIDARG).
HRESULT RemoveRegistration(REFCLSID clsid);

// The class's record; nothing when there is none or it cannot be trusted (then *why, if
// given, says why: a relative location, a record or directory others can write, a record
// that is not a regular file).
std::optional<RegisteredClass> FindRegisteredClass(REFCLSID clsid, std::string* why = nullptr);
// The first filter (in CLSID order) with this display name.
std::optional<RegisteredClass> FindRegisteredFilterByName(const std::wstring& name);
// Every readable record, in CLSID order; unreadable and untrusted files are skipped.
std::vector<RegisteredClass> ListRegisteredClasses();

// Records every template of a module (bRegister TRUE) or removes them (FALSE). This is the
// work behind AMovieDllRegisterServer2, which supplies the module's own path and templates.
HRESULT RegisterTemplates(const std::filesystem::path& modulePath,
                          const CFactoryTemplate* templates, int count, BOOL bRegister);
