#include "OutputCheck.h"

#include "datastore/AtomicFileWrite.h"

std::optional<std::string> WhyCannotWrite(const std::filesystem::path& file) {
    // The writer's own judgement of the target (a device, a pipe, a directory, a read-only
    // file are refused) and its temporary file beside it: root may write where the
    // permission bits say no, so the only sure test of a directory is to create a file in
    // it, and a run killed meanwhile leaves a name the next save beside it clears away.
    AtomicFileWrite probe(file.string());
    const FileStatus status = probe.Begin();
    if (status.ok()) return std::nullopt;
    // "cannot write F: it is a pipe", not "cannot write F: 'F' is a pipe".
    std::string reason = status.reason;
    std::string named = "'";
    named += file.string();
    named += "' ";
    if (reason.compare(0, named.size(), named) == 0) reason.replace(0, named.size(), "it ");
    return "cannot write " + file.string() + ": " + reason;
}
