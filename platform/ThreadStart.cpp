/*
 * Starts threads and turns the std::system_error of a failed start into an empty optional with the
 * error's text. With TAVLO_TEST_SEAMS defined, each start is first counted under its purpose and
 * may be refused according to an environment variable, before any thread is made. The counts are
 * shared by the whole process and guarded by a mutex.
 */
#include "platform/ThreadStart.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>

namespace {

#ifdef TAVLO_TEST_SEAMS
// Whether `number` is in a list such as "1,3" or "4-".
bool Listed(const char* list, unsigned long number) {
    // For "2,5-" and number 7, 2 does not match, the comma is skipped, and the open range from 5
    // does.
    while (*list != '\0') {
        char* end = nullptr;
        const unsigned long first = std::strtoul(list, &end, 10);
        if (end == list) return false;  // not a list: nothing fails
        if (*end == '-') {
            if (number >= first) return true;
            ++end;
        } else if (number == first) {
            return true;
        }
        list = *end == ',' ? end + 1 : end;
    }
    return false;
}

// Whether this start of `purpose` is one the test seam fails.
bool FailedByTheTest(const char* purpose) {
    // Read once, at the first start; later changes to the variable have no effect.
    static const std::string seam = [] {
        const char* value = std::getenv("TAVLO_TEST_FAILED_THREAD_STARTS");
        return std::string(value != nullptr ? value : "");
    }();
    if (seam.empty()) return false;
    static std::mutex mutex;
    static std::map<std::string, unsigned long> starts;
    std::lock_guard lock(mutex);
    const unsigned long number = ++starts[purpose];
    // The colon keeps a purpose from matching a longer one that begins with the same letters.
    const std::string prefix = std::string(purpose) + ":";
    std::istringstream words(seam);
    std::string word;
    while (words >> word) {
        if (word.compare(0, prefix.size(), prefix) == 0)
            return Listed(word.c_str() + prefix.size(), number);
    }
    return false;
}
#endif

}  // namespace

std::optional<std::thread> TryStartThread(const char* purpose, std::function<void()> work,
                                          std::string* why) {
#ifdef TAVLO_TEST_SEAMS
    if (FailedByTheTest(purpose)) {
        if (why != nullptr)
            *why = std::make_error_code(std::errc::resource_unavailable_try_again).message();
        return std::nullopt;
    }
#else
    (void)purpose;
#endif
    try {
        // The caller must join or detach the thread: destroying a joinable std::thread terminates
        // the process.
        return std::thread(std::move(work));
    } catch (const std::system_error& error) {
        if (why != nullptr) *why = error.code().message();
        return std::nullopt;
    }
}
