#include "MeltRun.h"

#include <gtest/gtest.h>

#include <iostream>

namespace hosttest {

CommandResult RunMelt(const std::string& arguments, const std::filesystem::path& workingDirectory,
                      double seconds) {
    const std::string command =
        (workingDirectory.empty() ? std::string() : "cd " + Quoted(workingDirectory) + " && ") +
        "melt -quiet " + arguments;
    CommandResult result = RunCommandWithin(command, seconds);
    if (!result.timedOut) return result;
    std::cerr << "melt had not ended within " << seconds
              << " s (as when MLT's avformat consumer misses its start) and was killed; running it "
                 "again: "
              << command << std::endl;
    testing::Test::RecordProperty("melt_hung_once", command);
    result = RunCommandWithin(command, seconds);
    if (result.timedOut)
        ADD_FAILURE() << "melt had not ended within " << seconds
                      << " s twice and was killed both times: " << command;
    return result;
}

}  // namespace hosttest
