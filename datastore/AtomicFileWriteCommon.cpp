// What the writer does alike on every target; the file layer itself is per target
// (AtomicFileWrite.cpp for POSIX, win32/AtomicFileWrite.cpp for Windows).
#include "datastore/AtomicFileWrite.h"

AtomicFileWrite::AtomicFileWrite(std::string path) : m_path(std::move(path)) {}

AtomicFileWrite::~AtomicFileWrite() { Discard(); }

FileStatus AtomicFileWrite::Begin() {
    FileStatus status = JudgeTarget();
    if (!status.ok()) return status;
    return CreateTemp();
}

FileStatus AtomicFileWrite::JudgeTarget() { return JudgeOutputTarget(m_path, &m_keptMode); }

FileStatus WriteFileAtomically(const std::string& path, const std::string& bytes) {
    AtomicFileWrite file(path);
    FileStatus status = file.Begin();
    if (status.ok()) status = file.Write(bytes);
    if (status.ok()) status = file.Commit();
    return status;
}
