#include "GstTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "AudioFiles.h"
#include "TestSupport.h"

namespace gsttest {

namespace {

// The sanitizer runtimes this process runs with (in a sanitizer build), as loaded.
std::vector<std::string> SanitizerRuntimes() {
    std::vector<std::string> runtimes;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path == std::string::npos) continue;
        const std::string file = line.substr(path);
        const std::string name = std::filesystem::path(file).filename().string();
        if ((name.rfind("libasan.so", 0) == 0 || name.rfind("libubsan.so", 0) == 0 ||
             name.rfind("libtsan.so", 0) == 0) &&
            std::find(runtimes.begin(), runtimes.end(), file) == runtimes.end())
            runtimes.push_back(file);
    }
    // AddressSanitizer's runtime must come first of all.
    std::stable_partition(runtimes.begin(), runtimes.end(), [](const std::string& file) {
        return file.find("/libasan.so") != std::string::npos;
    });
    return runtimes;
}

}  // namespace

void InitGStreamer() {
    static const bool done = [] {
        g_setenv("GST_PLUGIN_PATH", TAVLO_GST_PLUGIN_DIR, TRUE);
        g_setenv("GST_REGISTRY", TAVLO_GST_REGISTRY, TRUE);
        // The plugin of a sanitizer build loads only where the sanitizer's runtime came
        // first: the registry is built in this process rather than in a plain scanner.
        if (!SanitizerRuntimes().empty()) {
            g_setenv("GST_REGISTRY_FORK", "no", TRUE);
            // Scanning every plugin grows GLib's quark table, whose outgrown blocks GLib
            // abandons on purpose and LeakSanitizer would report: a child without leak
            // checking brings the registry up to date first, so that this process only
            // reads it.
            hosttest::RunCommand(PluginEnvironment() + " gst-inspect-1.0 musicanalyser");
        }
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

std::string PluginEnvironment() {
    std::string environment = "GST_PLUGIN_PATH=" + hosttest::Quoted(TAVLO_GST_PLUGIN_DIR) +
                              " GST_REGISTRY=" + hosttest::Quoted(TAVLO_GST_REGISTRY);
    return environment + " " + SanitizerEnvironment();
}

std::string SanitizerEnvironment() {
    const auto runtimes = SanitizerRuntimes();
    if (runtimes.empty()) return "";
    // gst-launch-1.0 is not built with the sanitizer: its runtime goes first, and GStreamer's
    // own allocations held to the end are not this project's leaks.
    std::string preload;
    for (const auto& runtime : runtimes) preload += (preload.empty() ? "" : ":") + runtime;
    const char* options = std::getenv("ASAN_OPTIONS");
    // Nor is GLib or GStreamer: what ThreadSanitizer would report of their own accesses (the
    // buffers and events their threads hand on and free through atomics it cannot see, and
    // the lock order of their own mutexes) has their code on one side. The element's every
    // access is still judged.
    const char* threadOptions = std::getenv("TSAN_OPTIONS");
    return "LD_PRELOAD=" + hosttest::Quoted(preload) + " GST_REGISTRY_FORK=no ASAN_OPTIONS=" +
           hosttest::Quoted(std::string(options ? options : "") + ":detect_leaks=0") +
           " TSAN_OPTIONS=" +
           hosttest::Quoted(std::string(threadOptions ? threadOptions : "") +
                            ":ignore_noninstrumented_modules=1");
}

}  // namespace gsttest
