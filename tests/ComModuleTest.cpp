// A module loaded by path: its class objects, its unload decision, and its registration
// into a temporary registry and back out.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "ScopedEnvironment.h"
#include "TestModuleInterface.h"
#include "TestSupport.h"
#include "platform/com/ComModule.h"
#include "platform/com/FilterRegistry.h"
#include "platform/dshow/MediaType.h"

namespace {

// The path is supplied by the build as a macro; the same file is loaded, copied in part and looked
// up in the registry below.
const std::filesystem::path kModule = TAVLO_TEST_MODULE;

// This class id and the interface id after it are meant to match nothing in the module, so
// requests for them must fail.
DEFINE_GUID(CLSID_Absent, 0x55555555, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55);
DEFINE_GUID(IID_IAbsent, 0x55555556, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55);

// Gives each test its own holder of the loaded module. Objects a test obtains must be released
// before it ends, or they keep the module in memory for the tests that follow.
class ComModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Starting from a failure code means that the S_OK checked below was written by Load.
        HRESULT hr = E_FAIL;
        std::string error;
        m_module = ComModule::Load(kModule, &hr, &error);
        ASSERT_EQ(S_OK, hr) << error;
        ASSERT_TRUE(m_module);
    }

    // Calls an exported function that takes no arguments and returns an HRESULT. A missing export
    // gives E_NOTIMPL, so the caller's check for S_OK fails instead of a null pointer being
    // called.
    HRESULT CallExport(const char* name) {
        auto entry = reinterpret_cast<LPFNREGISTERSERVER>(m_module->GetProcAddress(name));
        return entry != nullptr ? entry() : E_NOTIMPL;
    }

    std::unique_ptr<ComModule> m_module;
};

TEST_F(ComModuleTest, CreatesAWorkingObjectThroughTheClassFactory) {
    ITestCounter* counter = nullptr;
    ASSERT_EQ(S_OK, m_module->CreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter,
                                             reinterpret_cast<void**>(&counter)));
    LONG value = 0;
    EXPECT_EQ(S_OK, counter->Increment(&value));
    EXPECT_EQ(S_OK, counter->Increment(&value));
    // Two calls on one object give 2, so the object keeps its state between calls.
    EXPECT_EQ(2, value);
    counter->Release();
}

TEST_F(ComModuleTest, LoadingRunsTheTemplatesInitRoutine) {
    using InitCalls = void (*)(int*, int*, GUID*);
    // The export reports what the init routine recorded inside the module: one call for loading,
    // none for unloading, and the class id it was passed.
    auto initCalls =
        reinterpret_cast<InitCalls>(m_module->GetProcAddress("TavloTestModuleInitCalls"));
    ASSERT_NE(nullptr, initCalls);
    int loads = 0, unloads = 0;
    GUID clsid = GUID_NULL;
    initCalls(&loads, &unloads, &clsid);
    EXPECT_EQ(1, loads);
    EXPECT_EQ(0, unloads);
    EXPECT_EQ(CLSID_TestCounter, clsid);
}

TEST_F(ComModuleTest, UnknownClassIsNotAvailable) {
    // The non-null start shows that a refused request clears the result.
    void* factory = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              m_module->GetClassObject(CLSID_Absent, IID_IClassFactory, &factory));
    EXPECT_EQ(nullptr, factory);
}

TEST_F(ComModuleTest, ClassObjectIsOnlyAFactory) {
    void* object = nullptr;
    EXPECT_EQ(E_NOINTERFACE, m_module->GetClassObject(CLSID_TestCounter, IID_IAbsent, &object));
}

// Walks through the reasons to stay loaded one at a time: first a factory, then an object together
// with a lock, then the lock alone.
TEST_F(ComModuleTest, CanUnloadOnlyWhenNoObjectOrLockRemains) {
    EXPECT_EQ(S_OK, m_module->CanUnloadNow());
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, m_module->GetClassObject(CLSID_TestCounter, IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)));
    EXPECT_EQ(S_FALSE, m_module->CanUnloadNow());
    IUnknown* object = nullptr;
    ASSERT_EQ(S_OK,
              factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)));
    factory->LockServer(TRUE);
    // The factory goes first, leaving the object and the lock to keep the module.
    factory->Release();
    EXPECT_EQ(S_FALSE, m_module->CanUnloadNow());
    object->Release();
    EXPECT_EQ(S_FALSE, m_module->CanUnloadNow());  // still locked
    factory = nullptr;
    // The lock does not belong to the factory that set it, so a newly obtained factory can take it
    // off again.
    ASSERT_EQ(S_OK, m_module->GetClassObject(CLSID_TestCounter, IID_IClassFactory,
                                             reinterpret_cast<void**>(&factory)));
    factory->LockServer(FALSE);
    factory->Release();
    EXPECT_EQ(S_OK, m_module->CanUnloadNow());
}

bool ModuleIsLoaded() {
    // RTLD_NOLOAD gives a handle only if the module is already in memory. A successful call still
    // adds a reference, so it must be closed again or the check itself would keep the module
    // loaded.
    void* handle = dlopen(kModule.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

TEST(ComModuleUnloadTest, HolderUnloadsOnlyAModuleThatCanUnload) {
    CoFreeUnusedLibraries();  // modules other tests left in the process-wide table
    ASSERT_FALSE(ModuleIsLoaded());
    HRESULT hr = E_FAIL;
    auto module = ComModule::Load(kModule, &hr);
    ASSERT_TRUE(module);
    EXPECT_TRUE(ModuleIsLoaded());
    // No object or lock is left, so destroying the holder unloads the module at once.
    module.reset();
    EXPECT_FALSE(ModuleIsLoaded());

    // The process-wide table keeps a module until it can unload.
    IClassFactory* factory = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObjectFromModule(kModule, CLSID_TestCounter, IID_IClassFactory,
                                               reinterpret_cast<void**>(&factory)));
    // The factory is still held, so this sweep must pass the module over; the same call after the
    // release removes it.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleIsLoaded());
    factory->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleIsLoaded());

    // An object still in use keeps its module until it is released.
    module = ComModule::Load(kModule, &hr);
    ASSERT_TRUE(module);
    ITestCounter* counter = nullptr;
    ASSERT_EQ(S_OK, module->CreateInstance(CLSID_TestCounter, nullptr, IID_ITestCounter,
                                           reinterpret_cast<void**>(&counter)));
    // The holder goes while the counter is alive. Unloading now would take away the code behind
    // the counter's methods, and the Increment call below would jump into unmapped memory.
    module.reset();
    EXPECT_TRUE(ModuleIsLoaded());
    LONG value = 0;
    EXPECT_EQ(S_OK, counter->Increment(&value));
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleIsLoaded());
    counter->Release();
    // Releasing the last object does not by itself have to unload the module; the sweep is what
    // the test relies on.
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleIsLoaded());
}

// An object of the host's own, which has nothing to do with the module.
class CHostObject : public CUnknown {
  public:
    CHostObject() : CUnknown(nullptr, nullptr) {}
};

// The host and the module each count their own live objects. If the two counts were shared, a host
// object such as this one would stop the module from ever being unloaded.
TEST_F(ComModuleTest, HostsOwnObjectsDoNotKeepTheModule) {
    CHostObject hostObject;
    EXPECT_EQ(S_OK, m_module->CanUnloadNow());
}

TEST(ComModuleLoadTest, MissingModuleIsReported) {
    // The result starts as success, so the error code checked below must have been set by Load.
    HRESULT hr = S_OK;
    std::string error;
    EXPECT_FALSE(ComModule::Load("/nonexistent/module.so", &hr, &error));
    EXPECT_EQ(CO_E_DLLNOTFOUND, hr);
    EXPECT_FALSE(error.empty());
}

// Where the module's last loadable segment ends in the file (debug sections may follow).
size_t LoadedBytes(const std::string& module) {
    Elf64_Ehdr header;
    // Copied out because the string's bytes carry no promise of alignment for the ELF structures.
    std::memcpy(&header, module.data(), sizeof header);
    size_t end = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr ph;
        // The program headers form an array at `e_phoff`, so entry i starts i header sizes after
        // it. The function expects a complete 64-bit ELF file and does not check bounds.
        std::memcpy(&ph, module.data() + header.e_phoff + i * sizeof ph, sizeof ph);
        // Segments are compared by where they end, so their order does not matter: one at 0 with
        // 100 bytes and one at 200 with 50 give 250.
        if (ph.p_type == PT_LOAD) end = std::max<size_t>(end, ph.p_offset + ph.p_filesz);
    }
    return end;
}

// Copies of the module cut at several lengths: each is refused with a message before the
// loader maps it (a cut module used to die of SIGBUS inside dlopen).
TEST(ComModuleLoadTest, ModuleCutShortIsRefusedBeforeLoading) {
    tavlotest::TempDir dir;
    const std::string whole = tavlotest::ReadFile(kModule);
    const struct {
        const char* name;
        size_t length;
        const char* reason;
    } cuts[] = {
        {"header.so", 40, "ELF header"},
        {"segments.so", LoadedBytes(whole) / 2, "past the end of the file"},
        {"tail.so", whole.size() - 1, "outside the file"},
        {"empty.so", 0, "not an ELF file"},
    };
    // Each length reaches a different check. Forty bytes are fewer than the 64 of an ELF header,
    // half of the loadable part leaves a segment incomplete, one missing byte at the end is
    // already enough, and an empty file has no ELF signature.
    for (const auto& cut : cuts) {
        const std::filesystem::path path = dir / cut.name;
        // The temporary stream is closed at the end of the statement, so the file is fully written
        // before Load reads it.
        std::ofstream(path, std::ios::binary) << whole.substr(0, cut.length);
        HRESULT hr = S_OK;
        std::string error;
        EXPECT_FALSE(ComModule::Load(path, &hr, &error)) << cut.name;
        EXPECT_EQ(CO_E_DLLNOTFOUND, hr) << cut.name;
        EXPECT_NE(error.find(cut.reason), std::string::npos) << cut.name << ": " << error;
    }
}

// Points the registry at a temporary directory, so registration does not touch the user's own
// records. The directory is declared first because the variable's value comes from it; on
// destruction the environment is restored before the directory goes.
class ModuleRegistrationTest : public ComModuleTest {
  protected:
    tavlotest::TempDir m_dir;
    tavlotest::ScopedEnvironment m_registry{"TAVLO_REGISTRY", m_dir.path().string()};
};

TEST_F(ModuleRegistrationTest, RegistersEveryTemplateWithTheModulesPath) {
    ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
    const std::optional<RegisteredClass> filter = FindRegisteredClass(CLSID_TestCounter);
    ASSERT_TRUE(filter);
    // Both paths are made canonical because the same file may be reached through a link or another
    // spelling. That would also hide a relative path, hence the separate check below.
    EXPECT_EQ(std::filesystem::canonical(kModule), std::filesystem::canonical(filter->modulePath));
    EXPECT_TRUE(filter->modulePath.is_absolute());
    EXPECT_EQ(L"Tavlo Test Counter", filter->name);
    EXPECT_TRUE(filter->isFilter);
    EXPECT_EQ(0x200000u, filter->merit);
    ASSERT_EQ(1u, filter->pins.size());
    EXPECT_EQ(L"Input", filter->pins[0].name);
    EXPECT_EQ(L"Output", filter->pins[0].connectsToPin);
    // Both media types of the pin must survive the trip through the registry in their order: audio
    // with a null subtype first, PCM second.
    ASSERT_EQ(2u, filter->pins[0].mediaTypes.size());
    EXPECT_EQ(MEDIATYPE_Audio, filter->pins[0].mediaTypes[0].majorType);
    EXPECT_EQ(MEDIASUBTYPE_NULL, filter->pins[0].mediaTypes[0].minorType);
    EXPECT_EQ(MEDIASUBTYPE_PCM, filter->pins[0].mediaTypes[1].minorType);

    const std::optional<RegisteredClass> plain = FindRegisteredClass(CLSID_TestPlainClass);
    ASSERT_TRUE(plain);
    // The second template is a class without filter data, and its record must keep that
    // difference.
    EXPECT_FALSE(plain->isFilter);
    EXPECT_EQ(L"Tavlo Test Plain Class", plain->name);

    const std::optional<RegisteredClass> byName = FindRegisteredFilterByName(L"Tavlo Test Counter");
    ASSERT_TRUE(byName);
    EXPECT_EQ(CLSID_TestCounter, byName->clsid);
}

TEST_F(ModuleRegistrationTest, RegisteredClassIsCreatedByItsClassId) {
    ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
    ITestCounter* counter = nullptr;
    // Here the module is found through the registry record alone; `m_module` serves only to call
    // the registration export.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_ITestCounter, reinterpret_cast<void**>(&counter)));
    LONG value = 0;
    EXPECT_EQ(S_OK, counter->Increment(&value));
    // A new object starts its own count, so the first call gives 1.
    EXPECT_EQ(1, value);
    counter->Release();
}

// The registry's record names code to run: a module that does not say it is an in-process
// server ("OLESelfRegister") is not loaded for it.
TEST_F(ModuleRegistrationTest, ARecordsModuleWithoutSelfRegisterIsNotLoaded) {
    RegisteredClass record;
    record.clsid = CLSID_TestCounter;
    record.name = L"Tavlo Test Counter";
    record.modulePath = TAVLO_TEST_MODULE_NOVERSION;
    // The record is written directly and is otherwise complete, so the refusal comes from the
    // module and not from a missing registration.
    ASSERT_EQ(S_OK, WriteRegistration(record));
    void* object = nullptr;
    EXPECT_EQ(E_ACCESSDENIED, CoCreateInstance(CLSID_TestCounter, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IUnknown, &object));
    EXPECT_EQ(nullptr, object);
}

TEST_F(ModuleRegistrationTest, UnregisteringRemovesEveryRecord) {
    ASSERT_EQ(S_OK, CallExport("DllRegisterServer"));
    ASSERT_EQ(S_OK, CallExport("DllUnregisterServer"));
    EXPECT_FALSE(FindRegisteredClass(CLSID_TestCounter));
    EXPECT_FALSE(FindRegisteredClass(CLSID_TestPlainClass));
    void* object = nullptr;
    // With the record gone the class id leads nowhere, although the module itself is still loaded
    // by the fixture.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_TestCounter, nullptr,
                                                    CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
}

}  // namespace
