// Preloaded into a program under test: the first thread that MLT's avformat module starts
// (its consumer's) runs to its end before pthread_create returns to the module. That is the
// order, otherwise a matter of the scheduler under load, in which MLT 7.12's avformat
// consumer finds itself not yet marked running, ends without a frame, and is marked running
// afterwards for ever. Writes "forced" to the file CONSUMER_START_RACE_LOG names once it has
// held a thread back to its end ("not ended" when it gave up after 20 s).
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

sem_t g_ended;
void* (*g_start)(void*) = nullptr;
bool g_used = false;

void* RunToTheEnd(void* argument) {
    void* result = g_start(argument);
    sem_post(&g_ended);
    return result;
}

bool InAvformatModule(void* (*start)(void*)) {
    Dl_info info;
    return dladdr(reinterpret_cast<void*>(start), &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libmltavformat") != nullptr;
}

void Log(const char* what) {
    const char* path = std::getenv("CONSUMER_START_RACE_LOG");
    if (path == nullptr) return;
    if (FILE* file = std::fopen(path, "w")) {
        std::fputs(what, file);
        std::fclose(file);
    }
}

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
    static const auto next = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    if (g_used || !InAvformatModule(start)) return next(thread, attributes, start, argument);
    g_used = true;
    sem_init(&g_ended, 0, 0);
    g_start = start;
    const int error = next(thread, attributes, RunToTheEnd, argument);
    if (error != 0) return error;
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 20;
    int waited;
    while ((waited = sem_timedwait(&g_ended, &until)) != 0 && errno == EINTR) {
    }
    Log(waited == 0 ? "forced" : "not ended");
    return 0;
}
