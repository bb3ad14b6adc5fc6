// Files that must be plain files are opened only when they are: a pipe, a device or a
// directory at the name is refused and never written, whatever the mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "TestSupport.h"
#include "platform/RegularFile.h"

namespace {

namespace fs = std::filesystem;

enum class Kind { kRegular, kMissing, kFifo, kDirectory, kDevice };

struct OpenCase {
    const char* name;
    Kind kind;
    const char* mode;
    int expectedErrno;         // 0: opened
    const char* contentAfter;  // of a regular or created file, after a write of "new"
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class RegularFileOpen : public ::testing::TestWithParam<OpenCase> {};

// The FIFO has a reader and a writer of the test's own (one read-write end), so that no
// open of it could wait: what is checked is the refusal, and that nothing came through.
TEST_P(RegularFileOpen, OpensOnlyRegularFiles) {
    const OpenCase& c = GetParam();
    tavlotest::TempDir dir;
    fs::path path = dir / "target";
    int fifoEnd = -1;
    switch (c.kind) {
        case Kind::kRegular:
            std::ofstream(path) << "old";
            break;
        case Kind::kMissing:
            break;
        case Kind::kFifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            fifoEnd = open(path.c_str(), O_RDWR | O_NONBLOCK);
            ASSERT_GE(fifoEnd, 0);
            break;
        case Kind::kDirectory:
            fs::create_directory(path);
            break;
        case Kind::kDevice:
            path = "/dev/null";
            break;
    }

    errno = 0;
    std::FILE* file = OpenRegularFile(path.string(), c.mode);
    const int error = errno;
    if (c.expectedErrno == 0) {
        ASSERT_NE(file, nullptr) << c.name << ": " << std::strerror(error);
        if (c.mode[0] != 'r' || c.mode[1] == '+') std::fputs("new", file);
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(tavlotest::ReadFile(path), c.contentAfter) << c.name;
    } else {
        EXPECT_EQ(file, nullptr) << c.name;
        if (file) std::fclose(file);
        EXPECT_EQ(error, c.expectedErrno) << c.name << ": " << std::strerror(error);
    }
    if (fifoEnd >= 0) {
        char byte;
        EXPECT_EQ(read(fifoEnd, &byte, 1), -1) << "bytes went into the FIFO";
        close(fifoEnd);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RegularFileOpen,
    ::testing::Values(OpenCase{"regular_read", Kind::kRegular, "rb", 0, "old"},
                      OpenCase{"regular_update", Kind::kRegular, "r+b", 0, "new"},
                      OpenCase{"regular_truncate", Kind::kRegular, "wb", 0, "new"},
                      OpenCase{"regular_append", Kind::kRegular, "ab", 0, "oldnew"},
                      OpenCase{"missing_read", Kind::kMissing, "rb", ENOENT, ""},
                      OpenCase{"missing_created", Kind::kMissing, "w+b", 0, "new"},
                      OpenCase{"fifo_read", Kind::kFifo, "rb", EINVAL, ""},
                      OpenCase{"fifo_truncate", Kind::kFifo, "wb", EINVAL, ""},
                      OpenCase{"fifo_append", Kind::kFifo, "ab", EINVAL, ""},
                      OpenCase{"fifo_update", Kind::kFifo, "r+b", EINVAL, ""},
                      OpenCase{"directory_read", Kind::kDirectory, "rb", EISDIR, ""},
                      OpenCase{"device_append", Kind::kDevice, "ab", EINVAL, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RegularFileRead, ReadsAFileWholeAndRefusesAFifo) {
    tavlotest::TempDir dir;
    const std::string text(100000, 'x');
    std::ofstream(dir / "file", std::ios::binary) << text;
    std::string bytes;
    ASSERT_TRUE(ReadRegularFile((dir / "file").string(), bytes));
    EXPECT_EQ(bytes, text);

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int end = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(end, 0);
    ASSERT_EQ(write(end, "{}", 2), 2);
    bytes = "kept";
    EXPECT_FALSE(ReadRegularFile(fifo.string(), bytes));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(bytes, "kept");
    close(end);
}

}  // namespace
