// Which files beside a data file count as the leftovers of a killed writer: only the store's
// own temporary names, and only while their process is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "TestSupport.h"
#include "datastore/ProcessLiveness.h"
#include "datastore/StaleTempFiles.h"

namespace {

namespace fs = std::filesystem;

// The pid of a process that has ended and been reaped.
pid_t GonePid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// The tag of a machine other than this one.
std::string OtherMachine() { return MachineTag() == "0123abcd" ? "4567cdef" : "0123abcd"; }

TEST(RemoveStaleTempFiles, RemovesOnlyTheTemporaryFilesOfEndedWritersOnThisMachine) {
    tavlotest::TempDir dir;
    const pid_t gone = GonePid();
    const std::string stale = TempFileName("song.json", gone, 3);
    const std::string ours = TempFileName("song.json", getpid(), 0);
    const std::string running = TempFileName("song.json", getppid(), 0);
    const std::string otherTarget = TempFileName("other.json", gone, 0);
    // Shared storage: the same pid elsewhere says nothing of a process here.
    const std::string otherMachine = TempFileNameOn(OtherMachine(), "song.json", gone, 1);
    // The temporary file a writer made for a temporary name handed to it.
    const std::string nestedStale = TempFileName(stale, getpid(), 7);
    const std::string nestedRunning = TempFileName(running, gone, 7);
    const char* unrelated[] = {
        "song.json", ".song.json.tmp-", ".song.json.tmp-x-1", ".song.json.tmp-0123abcd-12-",
        ".song.json.tmp-0123abcd-12-3x", ".song.json.tmp-0123ABCD-12-3",
        ".song.json.tmp-123abcd-12-3", "song.json.tmp-0123abcd-1-2",
        // A name without the machine part says nothing of where its writer ran.
        ".song.json.tmp-12-3", "..song.json.tmp-0123abcd-1-2.tmp-"};
    for (const std::string& name :
         {stale, ours, running, otherTarget, otherMachine, nestedStale, nestedRunning})
        std::ofstream(dir / name);
    for (const char* name : unrelated) std::ofstream(dir / name);

    RemoveStaleTempFiles(dir.path(), "song.json");

    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_FALSE(fs::exists(dir / nestedStale));
    for (const std::string& name : {ours, running, otherTarget, otherMachine, nestedRunning}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    for (const char* name : unrelated) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

// A commit's cost does not follow the folder's size: the folder is read once per process,
// and what writers killed afterwards leave is for the next process.
TEST(RemoveStaleTempFiles, ReadsAFolderOncePerProcess) {
    tavlotest::TempDir dir;
    const pid_t gone = GonePid();
    std::ofstream(dir / TempFileName("a.json", gone, 1));
    std::ofstream(dir / TempFileName("b.json", gone, 1));
    RemoveStaleTempFiles(dir.path(), "a.json");
    EXPECT_FALSE(fs::exists(dir / TempFileName("a.json", gone, 1)));
    const std::string later = TempFileName("b.json", gone, 2);
    std::ofstream(dir / later);
    RemoveStaleTempFiles(dir.path(), "b.json");
    EXPECT_FALSE(fs::exists(dir / TempFileName("b.json", gone, 1)));
    EXPECT_TRUE(fs::exists(dir / later));
}

TEST(TempFileName, TheMachinePartHasOneWidthOnEveryMachine) {
    ASSERT_EQ(MachineTag().size(), 8u);
    EXPECT_EQ(MachineTag().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(TempFileName("x", 123, 4).size(), TempFileNameOn(OtherMachine(), "x", 123, 4).size());
    const auto writer = WriterOfTempName(TempFileNameOn("0123abcd", "a.b.json", 77, 5));
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->base, "a.b.json");
    EXPECT_EQ(writer->machine, "0123abcd");
    EXPECT_EQ(writer->pid, 77);
}

TEST(RemoveStaleTempFiles, MissingDirectoryIsNoError) {
    RemoveStaleTempFiles("/nonexistent/directory", "song.json");
}

}  // namespace
