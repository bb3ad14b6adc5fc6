// The filter registry: where it lives, and records written, found and removed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ScopedEnvironment.h"
#include "ScopedWorkingDirectory.h"
#include "TestSupport.h"
#include "platform/com/FilterRegistry.h"
#include "platform/dshow/MediaType.h"

namespace {

using tavlotest::ScopedEnvironment;

// One environment and the directory it must lead to. In the two optional fields nullopt means the
// variable is unset and an empty string means it is set but empty; the cases expect both to be
// passed over alike.
struct LocationCase {
    const char* name;
    std::optional<std::string> registry;
    std::optional<std::string> dataHome;
    std::string expected;
};

class RegistryLocationTest : public ::testing::TestWithParam<LocationCase> {};

// HOME is pinned so that the default does not depend on who runs the test. The cases normally
// share one process, so the directory has to be worked out from the environment at each call, not
// remembered from the first.
TEST_P(RegistryLocationTest, FollowsTheEnvironment) {
    ScopedEnvironment home("HOME", std::string("/home/someone"));
    ScopedEnvironment registry("TAVLO_REGISTRY", GetParam().registry);
    ScopedEnvironment dataHome("XDG_DATA_HOME", GetParam().dataHome);
    EXPECT_EQ(std::filesystem::path(GetParam().expected), FilterRegistryDirectory());
}

// TAVLO_REGISTRY comes first and is used as it stands, so /tmp/reg stays /tmp/reg. Next comes
// XDG_DATA_HOME with tavlo/registry added, so /data gives /data/tavlo/registry, and last
// .local/share under HOME. The last argument names the cases; those names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Environment, RegistryLocationTest,
    ::testing::Values(LocationCase{"Explicit", "/tmp/reg", "/data", "/tmp/reg"},
                      LocationCase{"DataHome", std::nullopt, "/data", "/data/tavlo/registry"},
                      LocationCase{"EmptyExplicit", "", "/data", "/data/tavlo/registry"},
                      LocationCase{"Default", std::nullopt, std::nullopt,
                                   "/home/someone/.local/share/tavlo/registry"},
                      LocationCase{"EmptyDataHome", std::nullopt, "",
                                   "/home/someone/.local/share/tavlo/registry"}),
    [](const auto& info) { return std::string(info.param.name); });

// A relative location would be another registry in every directory a program runs in, so a
// folder that ships one could name the code a program runs there.
struct RelativeCase {
    const char* name;
    // Unset in the NoHome case, where the default path has nothing absolute to start from.
    std::optional<std::string> home;
    std::optional<std::string> registry;
    std::optional<std::string> dataHome;
    const char* relativeDir;  // where that leads from the working directory
};

class RelativeRegistryTest : public ::testing::TestWithParam<RelativeCase> {};

// Plants a real record through an absolute path, then sets the environment so that a relative path
// leads to the same directory. A lookup that followed the relative path would find the record, so
// an empty answer means it was refused and not merely absent.
TEST_P(RelativeRegistryTest, IsNeitherReadNorWritten) {
    tavlotest::ScopedWorkingDirectory here;
    // Built from the current directory, so this path is absolute and the planting write below is
    // accepted.
    const std::filesystem::path planted = std::filesystem::current_path() / GetParam().relativeDir;
    RegisteredClass record;
    record.clsid = CLSID_NULL;
    record.name = L"Planted";
    record.modulePath = "/opt/planted.so";
    {
        // Lives only in this block, so the absolute setting is undone before the case's own
        // environment is put in place.
        ScopedEnvironment registry("TAVLO_REGISTRY", planted.string());
        ASSERT_EQ(S_OK, WriteRegistration(record));
    }
    ScopedEnvironment home("HOME", GetParam().home);
    ScopedEnvironment registry("TAVLO_REGISTRY", GetParam().registry);
    ScopedEnvironment dataHome("XDG_DATA_HOME", GetParam().dataHome);
    // The directory function itself still returns the relative path; the refusal comes from the
    // functions that read, write and remove records.
    ASSERT_EQ(std::filesystem::path(GetParam().relativeDir), FilterRegistryDirectory());

    std::string why;
    // The reason is checked too, as a lookup could also fail for a record that is missing or
    // unreadable.
    EXPECT_FALSE(FindRegisteredClass(CLSID_NULL, &why));
    EXPECT_NE(why.find("is relative"), std::string::npos) << why;
    EXPECT_TRUE(ListRegisteredClasses().empty());
    EXPECT_EQ(E_INVALIDARG, WriteRegistration(record));
    EXPECT_EQ(E_INVALIDARG, RemoveRegistration(CLSID_NULL));
    // Exactly one entry is left: the planted record was there all along, and the refused removal
    // did not delete it.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(planted),
                               std::filesystem::directory_iterator()));
}

// Each case reaches a relative path by another route: no HOME under the default, a relative
// TAVLO_REGISTRY, and a relative XDG_DATA_HOME, where data becomes data/tavlo/registry.
INSTANTIATE_TEST_SUITE_P(
    Environment, RelativeRegistryTest,
    ::testing::Values(RelativeCase{"NoHome", std::nullopt, std::nullopt, std::nullopt,
                                   ".local/share/tavlo/registry"},
                      RelativeCase{"RelativeExplicit", "/home/someone", "reg", std::nullopt, "reg"},
                      RelativeCase{"RelativeDataHome", "/home/someone", std::nullopt, "data",
                                   "data/tavlo/registry"}),
    [](const auto& info) { return std::string(info.param.name); });

// The two ids differ only in the last digit of the first group. Tests below spell the resulting
// file names by hand, so the values here and those names have to change together.
DEFINE_GUID(CLSID_RecordA, 0x44444441, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55);
DEFINE_GUID(CLSID_RecordB, 0x44444442, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55,
            0x55);

// Gives each test an empty registry of its own by pointing TAVLO_REGISTRY into a fresh temporary
// directory.
class FilterRegistryTest : public ::testing::Test {
  protected:
    // Sets only some of the pin's fields. The others keep their defaults, which the read-back test
    // expects to be false flags and CLSID_NULL.
    RegisteredClass FilterRecord(REFCLSID clsid, const std::wstring& name) {
        RegisteredClass record;
        record.clsid = clsid;
        record.name = name;
        record.modulePath = "/opt/modules/filter.so";
        record.isFilter = true;
        record.merit = 0x200000;
        RegisteredPin pin;
        pin.name = L"Input";
        // The one flag that is set, so a flag that is lost or swapped with another on the way to
        // the file shows up.
        pin.many = true;
        pin.connectsToPin = L"Output";
        // Two entries that differ only in the minor type, so that reading back the second checks
        // both the count and the order.
        pin.mediaTypes = {{MEDIATYPE_Audio, MEDIASUBTYPE_NULL},
                          {MEDIATYPE_Audio, MEDIASUBTYPE_PCM}};
        record.pins = {pin};
        return record;
    }

    tavlotest::TempDir m_dir;
    // Declared after m_dir because its initialiser uses that path. The registry subdirectory is
    // not created here, so the first write has to create it.
    ScopedEnvironment m_registry{"TAVLO_REGISTRY", (m_dir.path() / "registry").string()};
};

// The accented letter checks that a wide name outside ASCII survives the trip through the file.
TEST_F(FilterRegistryTest, RecordReadsBackAsWritten) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"Filter \u00e9 A")));
    // A record's file is named after its class id in braces, which is what makes one file per
    // class.
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "registry" /
                                        "{44444441-2222-3333-4444-555555555555}.json"));
    const std::optional<RegisteredClass> read = FindRegisteredClass(CLSID_RecordA);
    ASSERT_TRUE(read);
    EXPECT_EQ(CLSID_RecordA, read->clsid);
    EXPECT_EQ(L"Filter \u00e9 A", read->name);
    EXPECT_EQ(std::filesystem::path("/opt/modules/filter.so"), read->modulePath);
    EXPECT_TRUE(read->isFilter);
    EXPECT_EQ(0x200000u, read->merit);
    ASSERT_EQ(1u, read->pins.size());
    const RegisteredPin& pin = read->pins[0];
    EXPECT_EQ(L"Input", pin.name);
    EXPECT_FALSE(pin.rendered);
    EXPECT_FALSE(pin.output);
    EXPECT_FALSE(pin.zero);
    EXPECT_TRUE(pin.many);
    EXPECT_EQ(CLSID_NULL, pin.connectsToFilter);
    EXPECT_EQ(L"Output", pin.connectsToPin);
    ASSERT_EQ(2u, pin.mediaTypes.size());
    EXPECT_EQ(MEDIATYPE_Audio, pin.mediaTypes[1].majorType);
    EXPECT_EQ(MEDIASUBTYPE_PCM, pin.mediaTypes[1].minorType);
}

// isFilter is left at its default, and a lookup by class id still finds the record while a lookup
// by filter name must not.
TEST_F(FilterRegistryTest, ClassWithoutFilterDataHasNoPins) {
    RegisteredClass record;
    record.clsid = CLSID_RecordB;
    record.name = L"Plain";
    record.modulePath = "/m.so";
    ASSERT_EQ(S_OK, WriteRegistration(record));
    const std::optional<RegisteredClass> read = FindRegisteredClass(CLSID_RecordB);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->isFilter);
    EXPECT_TRUE(read->pins.empty());
    // A plain class is not a filter to look up by name.
    EXPECT_FALSE(FindRegisteredFilterByName(L"Plain"));
}

// With two filters present, a lookup that returned just the first record, or matched names
// loosely, would fail here.
TEST_F(FilterRegistryTest, FilterIsFoundByName) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"First")));
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordB, L"Second")));
    const std::optional<RegisteredClass> found = FindRegisteredFilterByName(L"Second");
    ASSERT_TRUE(found);
    EXPECT_EQ(CLSID_RecordB, found->clsid);
    EXPECT_FALSE(FindRegisteredFilterByName(L"Third"));
    EXPECT_EQ(2u, ListRegisteredClasses().size());
}

// Both writes use the same class id and so the same file: the second name replaces the first, and
// the list still holds one record.
TEST_F(FilterRegistryTest, RewritingReplacesTheRecord) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"Old")));
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"New")));
    EXPECT_EQ(L"New", FindRegisteredClass(CLSID_RecordA)->name);
    EXPECT_EQ(1u, ListRegisteredClasses().size());
}

TEST_F(FilterRegistryTest, RemovingTakesTheRecordAwayAndToleratesAMissingOne) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"A")));
    EXPECT_EQ(S_OK, RemoveRegistration(CLSID_RecordA));
    EXPECT_FALSE(FindRegisteredClass(CLSID_RecordA));
    // Removing a record that is already gone counts as success, so unregistering twice is no
    // error.
    EXPECT_EQ(S_OK, RemoveRegistration(CLSID_RecordA));
}

TEST_F(FilterRegistryTest, UnreadableRecordsAreSkipped) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"A")));
    // The file carries the name of record B, so the lookup by class id goes straight to it. The
    // temporary stream is closed at the end of the statement, so the text is in the file before
    // the lookups run.
    std::ofstream(m_dir.path() / "registry" / "{44444442-2222-3333-4444-555555555555}.json")
        << "{ not json";
    EXPECT_FALSE(FindRegisteredClass(CLSID_RecordB));
    EXPECT_EQ(1u, ListRegisteredClasses().size());
}

// A record that is a FIFO would hold every lookup until someone wrote it: it is skipped like
// any unreadable record, and what waits in it is not taken for a record. (The test holds the
// FIFO's ends, so that no open of it could wait.)
TEST_F(FilterRegistryTest, RecordsThatAreNotFilesAreSkipped) {
    ASSERT_EQ(S_OK, WriteRegistration(FilterRecord(CLSID_RecordA, L"A")));
    const auto fifo = m_dir.path() / "registry" / "{44444442-2222-3333-4444-555555555555}.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // On Linux, opening a FIFO for reading and writing at once does not wait for another process,
    // and it keeps both ends open for the lookups below.
    const int end = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(end, 0);
    // Well-formed JSON that carries the id being looked up, so it is not turned away as broken
    // text like the record in the test before.
    const std::string planted =
        R"({"clsid":"{44444442-2222-3333-4444-555555555555}","name":"B","module":"/tmp/x.so"})";
    ASSERT_EQ(write(end, planted.data(), planted.size()), ssize_t(planted.size()));
    EXPECT_FALSE(FindRegisteredClass(CLSID_RecordB));
    EXPECT_EQ(1u, ListRegisteredClasses().size());
    // Closed only after the lookups: a FIFO drops what waits in it once its last open end is
    // closed.
    close(end);
}

}  // namespace
