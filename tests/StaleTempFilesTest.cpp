// Which files beside a data file count as the leftovers of a killed writer: only the store's
// own temporary names, and only while their process is gone.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "TestSupport.h"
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

TEST(RemoveStaleTempFiles, RemovesOnlyTheTemporaryFilesOfEndedWriters) {
    tavlotest::TempDir dir;
    const pid_t gone = GonePid();
    const std::string stale = TempFileName("song.json", gone, 3);
    const std::string ours = TempFileName("song.json", getpid(), 0);
    const std::string running = TempFileName("song.json", getppid(), 0);
    const std::string otherTarget = TempFileName("other.json", gone, 0);
    // The temporary file a writer made for a temporary name handed to it.
    const std::string nestedStale = "." + stale + ".tmp-" + std::to_string(getpid()) + "-7";
    const std::string nestedRunning = "." + running + ".tmp-" + std::to_string(gone) + "-7";
    const char* unrelated[] = {
        "song.json",           ".song.json.tmp-",         ".song.json.tmp-x-1",
        ".song.json.tmp-12-",  ".song.json.tmp-12-3x",    "song.json.tmp-1-2",
        "..song.json.tmp-1-2", "..song.json.tmp-1-2.tmp-"};
    for (const std::string& name : {stale, ours, running, otherTarget, nestedStale, nestedRunning})
        std::ofstream(dir / name);
    for (const char* name : unrelated) std::ofstream(dir / name);

    RemoveStaleTempFiles(dir.path(), "song.json");

    EXPECT_FALSE(fs::exists(dir / stale));
    EXPECT_FALSE(fs::exists(dir / nestedStale));
    for (const std::string& name : {ours, running, otherTarget, nestedRunning}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    for (const char* name : unrelated) EXPECT_TRUE(fs::exists(dir / name)) << name;
}

TEST(RemoveStaleTempFiles, MissingDirectoryIsNoError) {
    RemoveStaleTempFiles("/nonexistent/directory", "song.json");
}

}  // namespace
