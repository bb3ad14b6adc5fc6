/*
 * Test helpers that set up state outside the test and put it back when the object dies. TempDir
 * makes a uniquely named directory; ScopedDriveC builds on it where drive C is only an environment
 * variable, and ScopedFileSizeLimit lowers a process-wide limit. The destructors clean up with
 * error codes or unchecked calls, so a failed cleanup does not throw.
 */
#include "TestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#ifdef _WIN32
#include <process.h>
#endif
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/WideString.h"

namespace tavlotest {

#ifdef _WIN32
TempDir::TempDir() {
    // No mkdtemp: a name from the process, a counter and the clock, created exclusively.
    static std::atomic<unsigned> counter{0};
    const auto base = std::filesystem::temp_directory_path();
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The clock is read once, so the counter is what makes each attempt's name differ.
        // create_directory returns false for a name already taken, which leads to the next
        // attempt.
        const std::string name = "tavlo-test-" + std::to_string(_getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(now % 1000000);
        if (std::filesystem::create_directory(base / name)) {
            m_path = base / name;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}
#else
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavlo-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so the path can be taken from the
    // pattern only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}
#endif

TempDir::~TempDir() {
    std::error_code ec;
    // Tests may leave read-only directories behind; give write access back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A directory is entered on the next increment, so its access is restored before the walk
        // reads it.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    // The walk yields only what lies below the root, so the root needs its own change.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

#ifdef _WIN32
ScopedDriveC::ScopedDriveC() {
    // A debug directory from elsewhere would turn the suites' checks into guesses.
    if (std::filesystem::exists(debugDir())) {
        throw std::runtime_error("C:\\TavloDebug exists already; remove it to run the suites");
    }
}

ScopedDriveC::~ScopedDriveC() {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(debugDir(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(debugDir(), ec);
}
#else
ScopedDriveC::ScopedDriveC() {
    // The old value is copied because setenv may invalidate the pointer. The flag tells an unset
    // variable from an empty one.
    if (const char* previous = std::getenv("TAVLO_DRIVE_C")) {
        m_previous = previous;
        m_hadPrevious = true;
    }
    setenv("TAVLO_DRIVE_C", m_dir.path().c_str(), 1);
}

ScopedDriveC::~ScopedDriveC() {
    if (m_hadPrevious) {
        setenv("TAVLO_DRIVE_C", m_previous.c_str(), 1);
    } else {
        unsetenv("TAVLO_DRIVE_C");
    }
}
#endif

std::filesystem::path ScopedDriveC::CreateDebugDir() const {
    std::filesystem::create_directories(debugDir());
    return debugDir();
}

std::filesystem::path ScopedDriveC::CreateDebugFile(const std::string& name) const {
    const auto path = debugDir() / name;
    // The name may contain subdirectories, as in "a/b.txt"; an existing file is emptied.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path).flush();
    return path;
}

std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps line endings as stored. A file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string HostPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return WideToUtf8(path.wstring());
#else
    return path.string();
#endif
}

#ifndef _WIN32
ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limited = m_old;
    // Only the soft limit drops; the hard one stays, so the destructor may raise it again without
    // privileges.
    limited.rlim_cur = bytes;
    m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
}
#endif

}  // namespace tavlotest
