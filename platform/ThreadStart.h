// Starting a thread where the system may have none to give (a limit on processes or on
// memory): std::thread then throws std::system_error, which must never end the process.
// Every thread the hosts and the source filter start goes through here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <thread>

// A new thread running `work`; nothing when none can be started, with *why (if given) saying
// so in words. The caller goes on without it: with the threads it has, or on its own.
// `purpose` names the kind of thread ("worker", "stream", ...) for the test seam below.
std::optional<std::thread> TryStartThread(const char* purpose, std::function<void()> work,
                                          std::string* why = nullptr);

// Test builds only: TAVLO_TEST_FAILED_THREAD_STARTS lists, per purpose, the starts of the
// process, counted from 1, that fail as if the system had no thread to give:
// "worker:2 stream:1,3" or "stream:4-" (the fourth and every later one). Other builds
// ignore it.
