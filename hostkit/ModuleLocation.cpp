/*
 * Asks the dynamic loader which object contains this function's own address and returns that
 * object's directory, falling back to that of the running executable.
 */
#include "ModuleLocation.h"

#include <dlfcn.h>
#include <link.h>

std::filesystem::path HostkitDirectory() {
    std::error_code error;
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&HostkitDirectory), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map && map->l_name && map->l_name[0] != '\0') {
        auto object = std::filesystem::absolute(map->l_name, error);
        if (!error) return std::filesystem::weakly_canonical(object, error).parent_path();
    }
    // The program itself has no name in the loader's list.
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    // An empty path tells the caller that the link could not be read.
    return error ? std::filesystem::path() : self.parent_path();
}
