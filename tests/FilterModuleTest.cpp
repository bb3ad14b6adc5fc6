// The built filter module as a host meets it: loaded from its path, its four exports and
// nothing else, its version information, its class factory and its registration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "filter/IMediaAnalyser.h"
#include "platform/dshow/DShow.h"

namespace {

// The build passes the path in as a macro. The same path is loaded, read for version information
// and compared with the one the registration records.
const std::filesystem::path kModulePath = TAVLO_FILTER_MODULE_PATH;

// Points the filter registry at a temporary directory while it lives.
class ScopedRegistry {
  public:
    // m_dir is a member, so the directory exists before this body runs. The old value is copied
    // into a string because setenv may invalidate the pointer that getenv returned.
    ScopedRegistry() {
        if (const char* previous = std::getenv("TAVLO_REGISTRY")) m_previous = previous;
        setenv("TAVLO_REGISTRY", m_dir.path().c_str(), 1);
    }
    // The body runs before m_dir is destroyed, so the variable stops naming the temporary
    // directory before that goes.
    ~ScopedRegistry() {
        if (m_previous) {
            setenv("TAVLO_REGISTRY", m_previous->c_str(), 1);
        } else {
            // A variable that was absent is removed again, not left behind as an empty one.
            unsetenv("TAVLO_REGISTRY");
        }
    }

  private:
    tavlotest::TempDir m_dir;
    std::optional<std::string> m_previous;
};

// All tests share one loaded module, so each has to release what it creates: the CanUnloadNow
// checks count on no object being left from another test.
class FilterModuleTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        HRESULT hr = S_OK;
        std::string error;
        s_module = ComModule::Load(kModulePath, &hr, &error);
        ASSERT_NE(nullptr, s_module) << error;
    }
    static void TearDownTestSuite() { s_module.reset(); }

    // A missing export gives E_NOTIMPL, which fails the caller's comparison with S_OK instead of
    // calling through a null pointer.
    static HRESULT CallRegistration(const char* name) {
        auto entry = reinterpret_cast<LPFNREGISTERSERVER>(s_module->GetProcAddress(name));
        return entry == nullptr ? E_NOTIMPL : entry();
    }

    // Static because SetUpTestSuite fills it before the first fixture object exists; each test
    // gets a fixture of its own, but the module stays loaded between them.
    static std::unique_ptr<ComModule> s_module;
};

std::unique_ptr<ComModule> FilterModuleTest::s_module;

TEST_F(FilterModuleTest, ExportsItsFourEntryPointsOnly) {
    for (const char* name :
         {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer"}) {
        EXPECT_NE(nullptr, s_module->GetProcAddress(name)) << name;
    }
    // The last two are C++ functions under their mangled names, which encode the parameter types.
    // The spelling here has to follow any change of those signatures, or the lookup asks for a
    // name that no longer exists.
    for (const char* name :
         {"g_Templates", "g_cTemplates", "AMovieDllRegisterServer2",
          "_ZN14CMusicAnalyser14CreateInstanceEP8IUnknownPi", "_Z19DownmixStereoToMonoPKhmPs"}) {
        EXPECT_EQ(nullptr, s_module->GetProcAddress(name)) << name;
    }
}

TEST_F(FilterModuleTest, CarriesItsVersionInformation) {
    std::vector<VersionInfoEntry> entries;
    // This works from the file's path, not from the loaded module. It is fatal on failure because
    // the entries mean nothing unless the result is Found.
    ASSERT_EQ(VersionInfoResult::Found, ReadVersionInfo(kModulePath, &entries));
    EXPECT_EQ(std::optional<std::string>("AM20"), FindVersionValue(entries, "OLESelfRegister"));
    EXPECT_EQ(std::optional<std::string>("Filter dll"), FindVersionValue(entries, "ActiveMovie"));
}

TEST_F(FilterModuleTest, ClassFactoryCreatesTheAnalyser) {
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(S_OK, s_module->CreateInstance(CLSID_MusicAnalyser, nullptr, IID_IBaseFilter,
                                             reinterpret_cast<void**>(&filter)));
    // The module must report itself in use while the filter is alive. The same call after both
    // releases has to give S_OK, so a leaked reference shows up there.
    EXPECT_EQ(S_FALSE, s_module->CanUnloadNow());

    IMediaAnalyser* analyser = nullptr;
    ASSERT_EQ(S_OK,
              filter->QueryInterface(IID_IMediaAnalyser, reinterpret_cast<void**>(&analyser)));
    // Starts at a value that fails the check below, so a call that returns S_OK without writing
    // the version is caught.
    int32_t version = -1;
    EXPECT_EQ(S_OK, analyser->GetDataStoreVersion(&version));
    EXPECT_GT(version, 0);
    // QueryInterface added a reference of its own, so both pointers are released before the module
    // is asked again.
    analyser->Release();
    filter->Release();
    EXPECT_EQ(S_OK, s_module->CanUnloadNow());
}

TEST_F(FilterModuleTest, KnowsNoOtherClass) {
    void* pv = nullptr;
    // An interface id stands in for a class id the module does not serve; both are plain GUIDs.
    // The out pointer has to be null after the refusal.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE,
              s_module->GetClassObject(IID_IMediaAnalyser, IID_IClassFactory, &pv));
    EXPECT_EQ(nullptr, pv);
}

TEST_F(FilterModuleTest, RegistersAndUnregistersTheFilter) {
    // It needs a name: an unnamed temporary would restore the environment at the end of this
    // statement, and the registration would go to the user's own registry.
    const ScopedRegistry registry;
    ASSERT_EQ(S_OK, CallRegistration("DllRegisterServer"));

    const std::optional<RegisteredClass> record = FindRegisteredClass(CLSID_MusicAnalyser);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(L"Tavlo Music Analyser", record->name);
    // Compares the files the paths lead to, not their spelling, so a symbolic link or another form
    // of the same path still matches.
    EXPECT_TRUE(std::filesystem::equivalent(kModulePath, record->modulePath));
    EXPECT_TRUE(record->isFilter);
    EXPECT_EQ(DWORD{0x200000}, record->merit);
    ASSERT_EQ(1u, record->pins.size());
    const RegisteredPin& pin = record->pins[0];
    EXPECT_EQ(L"Input", pin.name);
    EXPECT_FALSE(pin.rendered);
    EXPECT_FALSE(pin.output);
    EXPECT_FALSE(pin.zero);
    EXPECT_FALSE(pin.many);
    EXPECT_EQ(CLSID_NULL, pin.connectsToFilter);
    EXPECT_EQ(L"Output", pin.connectsToPin);
    ASSERT_EQ(1u, pin.mediaTypes.size());
    EXPECT_EQ(MEDIATYPE_Audio, pin.mediaTypes[0].majorType);
    EXPECT_EQ(MEDIASUBTYPE_NULL, pin.mediaTypes[0].minorType);

    // A host finds it by name too.
    const auto byName = FindRegisteredFilterByName(L"Tavlo Music Analyser");
    ASSERT_TRUE(byName.has_value());
    EXPECT_EQ(CLSID_MusicAnalyser, byName->clsid);

    ASSERT_EQ(S_OK, CallRegistration("DllUnregisterServer"));
    EXPECT_FALSE(FindRegisteredClass(CLSID_MusicAnalyser).has_value());
}

TEST_F(FilterModuleTest, RegisteredClassIsCreatedThroughTheRegistry) {
    const ScopedRegistry registry;
    ASSERT_EQ(S_OK, CallRegistration("DllRegisterServer"));
    IFileSinkFilter* sink = nullptr;
    // Unlike the tests that call s_module directly, this one gives only the class id, so the
    // module has to be found through the record just written.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_MusicAnalyser, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IFileSinkFilter, reinterpret_cast<void**>(&sink)));
    EXPECT_EQ(S_OK, sink->SetFileName(L"/songs/song.mmdf", nullptr));
    // This is the only reference to the object, so the filter is gone before its class is
    // unregistered.
    sink->Release();
    EXPECT_EQ(S_OK, CallRegistration("DllUnregisterServer"));
}

}  // namespace
