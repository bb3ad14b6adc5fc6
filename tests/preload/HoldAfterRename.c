/* Loaded into a process under test with LD_PRELOAD: after the process renames a file into
 * place at a name whose last component is $TAVLO_HOLD_AFTER_RENAME_TO, it waits until the test
 * has opened and closed the FIFO $TAVLO_HOLD_FIFO. The test does what another process would do
 * at that moment (replace the file) while the process under test is held, so that a race
 * between the two happens the same way every time. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char* LastComponent(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

int rename(const char* from, const char* to) {
    int (*real)(const char*, const char*) =
        (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const int result = real(from, to);
    const char* target = getenv("TAVLO_HOLD_AFTER_RENAME_TO");
    const char* fifo = getenv("TAVLO_HOLD_FIFO");
    if (result == 0 && target && fifo && strcmp(LastComponent(to), target) == 0) {
        /* Opening waits for the test's end; reading ends when the test closes it. */
        const int fd = open(fifo, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char byte;
            while (read(fd, &byte, 1) > 0) {
            }
            close(fd);
        }
    }
    return result;
}
