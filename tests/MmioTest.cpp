/*
 * Drives the multimedia file calls against real files and checks the results byte by byte. Most
 * tests run open, write and close in that order, then read the file back through the ordinary file
 * system, so a write is judged by what reached the disk. The chunk test adds nested create and
 * ascend calls in between. The rest check that null handles, missing directories and non-regular
 * files give error values.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MusicEngineSupport.h"
#include "TestSupport.h"
#include "platform/Mmio.h"
#include "platform/WideString.h"

namespace {

using enginetest::Le32;

std::wstring Wide(const std::filesystem::path& p) { return Utf8ToWide(p.string()); }

TEST(Mmio, FourCCIsLittleEndianCharacters) {
    // The first character lands in the lowest byte: 'R' is 0x52 and ends the constant, 'F' is 0x46
    // and leads it.
    EXPECT_EQ(mmioFOURCC('R', 'I', 'F', 'F'), 0x46464952u);
    EXPECT_EQ(FOURCC_RIFF, mmioFOURCC('R', 'I', 'F', 'F'));
}

TEST(Mmio, ChunksGetTheirSizesAndAPadByteAfterAnOddSize) {
    tavlotest::TempDir dir;
    const auto path = dir / "odd.riff";
    HMMIO h = mmioOpenW(Wide(path).c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    MMCKINFO riff;
    riff.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(mmioCreateChunk(h, &riff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
    EXPECT_EQ(riff.ckid, FOURCC_RIFF);
    // The form type counts as chunk data, so the data starts at 8, before "TEST". The next chunk's
    // header then takes bytes 12 to 19, which puts its data at 20.
    EXPECT_EQ(riff.dwDataOffset, 8u);
    MMCKINFO odd;
    odd.ckid = mmioFOURCC('o', 'd', 'd', ' ');
    ASSERT_EQ(mmioCreateChunk(h, &odd, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(odd.dwDataOffset, 20u);
    EXPECT_EQ(mmioWrite(h, "abc", 3), 3);
    odd.dwFlags |= MMIO_DIRTY;
    ASSERT_EQ(mmioAscend(h, &odd, 0), MMSYSERR_NOERROR);
    // The size leaves out the pad byte: three bytes were written, although the next chunk starts
    // four bytes after offset 20.
    EXPECT_EQ(odd.cksize, 3u);
    MMCKINFO even;
    even.ckid = mmioFOURCC('e', 'v', 'e', 'n');
    ASSERT_EQ(mmioCreateChunk(h, &even, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(mmioWrite(h, "wxyz", 4), 4);
    even.dwFlags |= MMIO_DIRTY;
    ASSERT_EQ(mmioAscend(h, &even, 0), MMSYSERR_NOERROR);
    // The outer chunk is ascended last, because its size covers both inner chunks: 36 bytes in the
    // file less the 8 of its own header gives 28.
    riff.dwFlags |= MMIO_DIRTY;
    ASSERT_EQ(mmioAscend(h, &riff, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);

    const std::string bytes = tavlotest::ReadFile(path);
    // RIFF(4) size(4) TEST(4) | odd (4) 3 (4) abc pad | even(4) 4(4) wxyz
    ASSERT_EQ(bytes.size(), 12u + 8u + 4u + 8u + 4u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes.substr(8, 4), "TEST");
    EXPECT_EQ(bytes.substr(12, 4), "odd ");
    EXPECT_EQ(Le32(bytes, 16), 3u);
    EXPECT_EQ(bytes.substr(20, 3), "abc");
    EXPECT_EQ(bytes[23], '\0');
    EXPECT_EQ(bytes.substr(24, 4), "even");
    EXPECT_EQ(Le32(bytes, 28), 4u);
    EXPECT_EQ(bytes.substr(32, 4), "wxyz");
}

TEST(Mmio, CreateTruncatesAnExistingFile) {
    tavlotest::TempDir dir;
    const auto path = dir / "old.bin";
    // The temporary stream is destroyed at the end of this statement, so the 1000 bytes are
    // flushed and closed before the file is opened again.
    std::ofstream(path) << std::string(1000, 'x');
    HMMIO h = mmioOpenW(Wide(path).c_str(), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioWrite(h, "ab", 2), 2);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(tavlotest::ReadFile(path), "ab");
}

TEST(Mmio, DriveCPathsLiveUnderTheDriveDirectory) {
    tavlotest::ScopedDriveC drive;
    // The directory must exist first: creating a file does not create its parent, as the next test
    // shows.
    drive.CreateDebugDir();
    HMMIO h = mmioOpenW(L"C:\\TavloDebug\\x.bin", nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mmioWrite(h, "q", 1), 1);
    EXPECT_EQ(mmioClose(h, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(tavlotest::ReadFile(drive.debugDir() / "x.bin"), "q");
}

TEST(Mmio, OpenInAMissingDirectoryFails) {
    tavlotest::ScopedDriveC drive;
    EXPECT_EQ(mmioOpenW(L"C:\\NoSuchDir\\x.bin", nullptr, MMIO_CREATE | MMIO_WRITE), nullptr);
    EXPECT_EQ(mmioOpenW(nullptr, nullptr, MMIO_CREATE | MMIO_WRITE), nullptr);
    EXPECT_EQ(mmioClose(nullptr, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(mmioWrite(nullptr, "a", 1), -1);
}

// A dump file's name that leads to a FIFO (or a device) is refused in every mode, and nothing
// goes through it; the test holds both of the FIFO's ends, so no open of it could wait.
TEST(Mmio, OpensNothingButRegularFiles) {
    tavlotest::TempDir dir;
    const auto fifo = dir / "CutHints.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int end = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(end, 0);
    for (const DWORD flags :
         {DWORD(MMIO_CREATE | MMIO_WRITE), DWORD(MMIO_CREATE | MMIO_READWRITE), DWORD(MMIO_READ)}) {
        HMMIO h = mmioOpenW(Wide(fifo).c_str(), nullptr, flags);
        EXPECT_EQ(h, nullptr) << "flags " << flags;
        if (h) mmioClose(h, 0);
    }
    char byte;
    // The test holds a write end itself, so an empty FIFO makes this non-blocking read fail with
    // -1 rather than report end of file with 0. A result of 1 would mean a byte got in.
    EXPECT_EQ(read(end, &byte, 1), -1) << "bytes went into the FIFO";
    close(end);
    EXPECT_EQ(mmioOpenW(L"/dev/null", nullptr, MMIO_CREATE | MMIO_WRITE), nullptr);
}

}  // namespace
