#include "datastore/ProcessLiveness.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

const std::string& MachineTag() {
    // The host name tells apart the nodes of a cluster and containers (which may share an
    // image's machine id); the machine id, machines that share a name.
    static const std::string tag = [] {
        std::string identity;
        std::ifstream id("/etc/machine-id");
        std::getline(id, identity);
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        return MachineTagOf(identity + "\n" + host);
    }();
    return tag;
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

bool ProcessIsGone(long pid) {
    return pid != getpid() && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}
