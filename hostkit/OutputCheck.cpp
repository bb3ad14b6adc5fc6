#include "OutputCheck.h"

#include "datastore/AtomicFileWrite.h"
#include "platform/WideString.h"
#include "platform/Win32Types.h"

std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file) {
    // The writer's own judgement of the target (a device, a pipe, a directory, a read-only
    // file are refused) and its temporary file beside it: root may write where the
    // permission bits say no, so the only sure test of a directory is to create a file in
    // it, and a run killed meanwhile leaves a name the next save beside it clears away.
    AtomicFileWrite probe(file.string());
    const FileStatus status = probe.Begin();
    if (status.ok()) return std::nullopt;
    return "cannot write " + file.string() + ": " + ReasonAboutFile(file, status.reason);
}

std::string ReasonAboutFile(const std::filesystem::path& file, std::string reason) {
    std::string named = "'";
    named += file.string();
    named += "' ";
    if (reason.compare(0, named.size(), named) == 0) reason.replace(0, named.size(), "it ");
    return reason;
}

std::filesystem::path SameFileKey(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path key =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::absolute(path).lexically_normal() : key;
}

std::optional<std::string> WhyAnalyserRefusesName(const std::filesystem::path& file) {
    // The analyser counts the wide characters of the name it is given, and it is given the
    // name of the private file beside the target, which is published once checked.
    const size_t length = Utf8ToWide(file.string()).size();
    const std::string limit = "; the analyser takes at most " + std::to_string(MAX_PATH);
    if (length > MAX_PATH)
        return "cannot write " + file.string() + ": the name is " + std::to_string(length) +
               " characters long" + limit;
    const size_t privateLength = Utf8ToWide(LongestTempPath(file.string())).size();
    if (privateLength > MAX_PATH)
        return "cannot write " + file.string() +
               ": the name of the file written beside it first "
               "would be " +
               std::to_string(privateLength) + " characters long" + limit;
    return std::nullopt;
}
