// Version information read from a module file without loading it.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "platform/com/VersionInfo.h"

namespace {

// The entry count is asserted before the lookups, so an extra or missing entry fails here even
// when both named values are right. The last check covers a key that is absent: its lookup result
// converts to false.
TEST(VersionInfoTest, SelfRegisteringModuleCarriesItsEntries) {
    std::vector<VersionInfoEntry> entries;
    ASSERT_EQ(VersionInfoResult::Found, ReadVersionInfo(TAVLO_TEST_MODULE, &entries));
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ("AM20", FindVersionValue(entries, "OLESelfRegister"));
    EXPECT_EQ("Filter dll", FindVersionValue(entries, "ActiveMovie"));
    EXPECT_FALSE(FindVersionValue(entries, "ProductName"));
}

TEST(VersionInfoTest, ModuleWithoutEntriesHasNoSection) {
    // The vector starts with a leftover entry, so the check for an empty result shows that
    // ReadVersionInfo clears its output even when it finds no section.
    std::vector<VersionInfoEntry> entries = {{"stale", "entry"}};
    EXPECT_EQ(VersionInfoResult::NoSection, ReadVersionInfo(TAVLO_TEST_MODULE_NOVERSION, &entries));
    EXPECT_TRUE(entries.empty());
}

struct BadFile {
    const char* name;
    std::string contents;
    VersionInfoResult expected;
};

class VersionInfoBadFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(VersionInfoBadFileTest, IsReportedWithoutEntries) {
    tavlotest::TempDir dir;
    const std::filesystem::path file = dir / "module.so";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadVersionInfo opens it.
    std::ofstream(file, std::ios::binary) << GetParam().contents;
    std::vector<VersionInfoEntry> entries;
    EXPECT_EQ(GetParam().expected, ReadVersionInfo(file, &entries));
    EXPECT_TRUE(entries.empty());
}

// TruncatedHeader begins with the correct ELF magic but ends after 7 bytes, while the ELF
// identification alone takes 16. The \x7f stands in a literal of its own because the hex escape
// would otherwise take in the E that follows.
INSTANTIATE_TEST_SUITE_P(Files, VersionInfoBadFileTest,
                         ::testing::Values(BadFile{"Text", "not a module at all",
                                                   VersionInfoResult::NotElf},
                                           BadFile{"Empty", "", VersionInfoResult::NotElf},
                                           BadFile{"TruncatedHeader",
                                                   std::string("\x7f"
                                                               "ELF\x02\x01\x01",
                                                               7),
                                                   VersionInfoResult::NotElf}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VersionInfoTest, MissingFileIsUnreadable) {
    std::vector<VersionInfoEntry> entries;
    EXPECT_EQ(VersionInfoResult::Unreadable, ReadVersionInfo("/nonexistent/module.so", &entries));
}

}  // namespace
