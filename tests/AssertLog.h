// Collects the log lines of failed checks (and plain log lines) written while it lives: drive C
// points at a temporary directory holding "C:\TavloDebug\Log.txt".
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace tavlotest {

class AssertLog {
  public:
    AssertLog() {
        m_drive.CreateDebugDir();
        m_drive.CreateDebugFile("Log.txt");
    }

    const ScopedDriveC& drive() const { return m_drive; }

    // The message field of every line so far, in order ("ASSERT FAILED: (len > 0)", ...); for
    // a plain log line, its text.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        std::istringstream lines(ReadFile(m_drive.debugDir() / "Log.txt"));
        std::string line;
        while (std::getline(lines, line)) {
            const auto first = line.find('\t');
            const auto second = first == std::string::npos ? first : line.find('\t', first + 1);
            if (second != std::string::npos) messages.push_back(line.substr(second + 1));
        }
        return messages;
    }

  private:
    ScopedDriveC m_drive;
};

}  // namespace tavlotest
