// Finding and loading the analyser module: the host's own layout first, the filter registry
// only when that has none, and a module named by a record or by the user loaded only when
// nobody but its owner and root can have written it and it says it is an in-process server.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "AnalyserModule.h"
#include "ScopedEnvironment.h"
#include "ScopedWorkingDirectory.h"
#include "TestSupport.h"
#include "filter/IMediaAnalyser.h"
#include "platform/com/FilterRegistry.h"

namespace {

namespace fs = std::filesystem;

// A host directory without a module, a registry whose record names a copy of the analyser
// module, each as an owner would set them up (0755 directories, 0644 files).
class RegisteredModule {
  public:
    RegisteredModule() {
        fs::create_directories(hostDir);
        fs::create_directories(moduleDir);
        fs::copy_file(MUSICANALYSER_MODULE, module);
        fs::permissions(moduleDir, fs::perms(0755));
        fs::permissions(module, fs::perms(0644));
        Register(module);
    }

    // Writes the record naming `path`, readable by all and writable by its owner alone.
    void Register(const fs::path& path) const {
        RegisteredClass record;
        record.clsid = CLSID_MusicAnalyser;
        record.name = L"Music Analyser";
        record.modulePath = path;
        ASSERT_EQ(S_OK, WriteRegistration(record));
        fs::permissions(registry, fs::perms(0755));
        fs::permissions(Record(), fs::perms(0644));
    }
    fs::path Record() const { return registry / (GuidToString(CLSID_MusicAnalyser) + ".json"); }

    tavlotest::TempDir dir;
    const fs::path hostDir = dir / "bin";
    const fs::path moduleDir = dir / "modules";
    const fs::path module = moduleDir / fs::path(MUSICANALYSER_MODULE).filename();
    const fs::path registry = dir / "registry";
    tavlotest::ScopedEnvironment registryVariable{"TAVLO_REGISTRY", registry.string()};
};

// The module the host loads, or the ModuleError's text.
std::string LoadOutcome(const std::function<FoundModule()>& find, bool named) {
    try {
        const FoundModule found = find();
        const AnalyserModule module = named ? AnalyserModule(found.path) : AnalyserModule(found);
        return "loaded " + module.Path().string();
    } catch (const ModuleError& error) {
        return error.what();
    }
}

struct RefusalCase {
    const char* name;
    std::function<void(RegisteredModule&)> change;
    const char* refusal;  // part of the error
};

// The relative registry case leaves a copy in the working directory.
class RegistryRefusalTest : public ::testing::TestWithParam<RefusalCase> {
    tavlotest::ScopedWorkingDirectory m_here;
};

TEST_P(RegistryRefusalTest, TheRecordsModuleIsNotLoaded) {
    RegisteredModule setup;
    GetParam().change(setup);
    const std::string outcome =
        LoadOutcome([&] { return AnalyserModule::Find(setup.hostDir); }, false);
    EXPECT_NE(outcome.find(GetParam().refusal), std::string::npos) << outcome;
    EXPECT_EQ(outcome.find("loaded"), std::string::npos) << outcome;
}

void Chmod(const fs::path& path, unsigned mode) { fs::permissions(path, fs::perms(mode)); }

// Another user's file, when this process may give one away (as root).
void GiveAway(const fs::path& path) {
    if (chown(path.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot chown here";
}

INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryRefusalTest,
    ::testing::Values(
        RefusalCase{"RecordWritableByItsGroup",
                    [](RegisteredModule& s) { Chmod(s.Record(), 0664); }, "writable by its group"},
        RefusalCase{"RecordWritableByAnyone", [](RegisteredModule& s) { Chmod(s.Record(), 0646); },
                    "writable by anyone"},
        RefusalCase{"RecordOfAnotherUser", [](RegisteredModule& s) { GiveAway(s.Record()); },
                    "belongs to another user"},
        RefusalCase{"RegistryWritableByAnyone",
                    [](RegisteredModule& s) { Chmod(s.registry, 0777); },
                    "the directory " /* the registry */},
        RefusalCase{"RecordIsAPipe",
                    [](RegisteredModule& s) {
                        fs::remove(s.Record());
                        ASSERT_EQ(0, mkfifo(s.Record().c_str(), 0644));
                    },
                    "is not a regular file"},
        RefusalCase{"RelativeRegistry",
                    [](RegisteredModule& s) {
                        // The same record where a relative location would lead from here.
                        fs::copy(s.registry, fs::current_path() / "relative-registry",
                                 fs::copy_options::recursive);
                        setenv("TAVLO_REGISTRY", "relative-registry", 1);
                    },
                    "is relative"},
        RefusalCase{"ModuleWritableByItsGroup", [](RegisteredModule& s) { Chmod(s.module, 0664); },
                    "writable by its group"},
        RefusalCase{"ModuleOfAnotherUser", [](RegisteredModule& s) { GiveAway(s.module); },
                    "belongs to another user"},
        RefusalCase{"ModuleDirectoryWritableByAnyone",
                    [](RegisteredModule& s) { Chmod(s.moduleDir, 0777); },
                    "modules is writable by anyone"},
        // Anyone may replace ww/inner by a link to a folder of their own.
        RefusalCase{"FolderAboveTheModulesWritableByAnyone",
                    [](RegisteredModule& s) {
                        const fs::path inner = s.dir / "ww" / "inner";
                        fs::create_directories(inner);
                        fs::copy_file(s.module, inner / "m.so");
                        Chmod(inner, 0755);
                        Chmod(inner / "m.so", 0644);
                        Chmod(s.dir / "ww", 0777);
                        s.Register(inner / "m.so");
                    },
                    "ww is writable by anyone"},
        RefusalCase{"FolderAboveTheRegistryWritableByItsGroup",
                    [](RegisteredModule& s) {
                        const fs::path above = s.dir / "shared";
                        fs::create_directories(above);
                        fs::rename(s.registry, above / "registry");
                        Chmod(above, 0775);
                        setenv("TAVLO_REGISTRY", (above / "registry").c_str(), 1);
                    },
                    "shared is writable by its group"},
        RefusalCase{"LinkInADirectoryAnyoneCanWrite",
                    [](RegisteredModule& s) {
                        const fs::path open = s.dir / "open";
                        fs::create_directory(open);
                        Chmod(open, 0777);
                        fs::create_symlink(s.module, open / "link.so");
                        s.Register(open / "link.so");
                    },
                    "open is writable by anyone"},
        RefusalCase{"ModuleWithoutSelfRegister",
                    [](RegisteredModule& s) {
                        const fs::path other = s.moduleDir / "noversion.so";
                        fs::copy_file(TAVLO_TEST_MODULE_NOVERSION, other);
                        Chmod(other, 0644);
                        s.Register(other);
                    },
                    "\"OLESelfRegister\" is missing (the module has no version information)"}),
    [](const auto& info) { return std::string(info.param.name); });

class RegistryUseTest : public ::testing::Test {
    tavlotest::ScopedWorkingDirectory m_here;
};

TEST_F(RegistryUseTest, ATrustedRecordsModuleIsLoadedWhenTheHostHasNone) {
    RegisteredModule setup;
    EXPECT_EQ("loaded " + fs::canonical(setup.module).string(),
              LoadOutcome([&] { return AnalyserModule::Find(setup.hostDir); }, false));
}

// Only the file's owner may replace it in a sticky directory such as /tmp.
TEST_F(RegistryUseTest, AStickyDirectoryAnyoneCanWriteIsFine) {
    RegisteredModule setup;
    Chmod(setup.moduleDir, 01777);
    Chmod(setup.registry, 01777);
    EXPECT_EQ("loaded " + fs::canonical(setup.module).string(),
              LoadOutcome([&] { return AnalyserModule::Find(setup.hostDir); }, false));
}

// A record names code to run: with the module in the host's own layout, the registry is not
// even opened.
TEST_F(RegistryUseTest, TheRegistryIsNotReadWhenTheHostHasTheModule) {
    RegisteredModule setup;
    fs::create_symlink(MUSICANALYSER_MODULE,
                       setup.hostDir / fs::path(MUSICANALYSER_MODULE).filename());
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, setup.registry.c_str(), IN_OPEN | IN_ACCESS), 0);

    const FoundModule found = AnalyserModule::Find(setup.hostDir);
    EXPECT_TRUE(found.inHostLayout);
    EXPECT_EQ(setup.hostDir / fs::path(MUSICANALYSER_MODULE).filename(), found.path);

    alignas(inotify_event) char events[4096];
    const ssize_t read = ::read(watch, events, sizeof events);
    EXPECT_EQ(-1, read) << "the registry was opened";
    EXPECT_EQ(EAGAIN, errno);
    close(watch);
}

// A module named by the user is judged as a record's module is.
struct NamedCase {
    const char* name;
    const char* source;
    unsigned mode;
    const char* outcome;  // part of the error, or "loaded"
};

class NamedModuleTest : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedModuleTest, IsLoadedOnlyWhenTrusted) {
    tavlotest::TempDir dir;
    const fs::path module = dir / "named.so";
    fs::copy_file(GetParam().source, module);
    Chmod(module, GetParam().mode);
    const std::string outcome = LoadOutcome([&] { return FoundModule{module, false}; }, true);
    EXPECT_NE(outcome.find(GetParam().outcome), std::string::npos) << outcome;
}

INSTANTIATE_TEST_SUITE_P(
    Named, NamedModuleTest,
    ::testing::Values(
        NamedCase{"Analyser", MUSICANALYSER_MODULE, 0644, "loaded"},
        NamedCase{"WritableByItsGroup", MUSICANALYSER_MODULE, 0664, "writable by its group"},
        NamedCase{"WithoutSelfRegister", TAVLO_TEST_MODULE_NOVERSION, 0644,
                  "refusing to load the analyser module"},
        NamedCase{"NotAModule", TAVLO_NOT_A_MODULE, 0644, "is not a loadable module"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
