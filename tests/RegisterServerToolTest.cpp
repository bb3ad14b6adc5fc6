// tavloregsvr: registers a self-registering module and refuses any other.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ScopedEnvironment.h"
#include "TestModuleInterface.h"
#include "TestSupport.h"
#include "platform/com/FilterRegistry.h"

namespace {

// An exitCode of -1 means that the tool could not be started or did not exit normally, for example
// when a signal ended it.
struct ToolResult {
    int exitCode;
    std::string output;  // standard output and standard error
};

ToolResult RunTool(const std::string& arguments) {
    // The shell splits the arguments, so a path with spaces would need quotes. Standard error is
    // merged in because the pipe carries standard output only.
    const std::string command = std::string(TAVLO_REGSVR) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    // pclose waits for the command and returns a wait status, not the exit code: on Linux an exit
    // code of 3 arrives as 768, which WEXITSTATUS turns back into 3.
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class RegisterServerToolTest : public ::testing::Test {
  protected:
    tavlotest::TempDir m_dir;
    // Declared after m_dir because it uses its path. The tool inherits the variable, so it and the
    // lookups in this process share one registry.
    tavlotest::ScopedEnvironment m_registry{"TAVLO_REGISTRY", m_dir.path().string()};
};

TEST_F(RegisterServerToolTest, RegistersAndUnregistersAModule) {
    const ToolResult registered = RunTool(TAVLO_TEST_MODULE);
    EXPECT_EQ(0, registered.exitCode) << registered.output;
    EXPECT_TRUE(FindRegisteredClass(CLSID_TestCounter));

    const ToolResult unregistered = RunTool(std::string("/u ") + TAVLO_TEST_MODULE);
    EXPECT_EQ(0, unregistered.exitCode) << unregistered.output;
    EXPECT_FALSE(FindRegisteredClass(CLSID_TestCounter));
}

TEST_F(RegisterServerToolTest, DashUUnregistersToo) {
    // Must succeed first, or the final check would pass on a class that was never registered.
    ASSERT_EQ(0, RunTool(TAVLO_TEST_MODULE).exitCode);
    EXPECT_EQ(0, RunTool(std::string("-u ") + TAVLO_TEST_MODULE).exitCode);
    EXPECT_FALSE(FindRegisteredClass(CLSID_TestCounter));
}

TEST_F(RegisterServerToolTest, RefusesAModuleWithoutVersionInformation) {
    const ToolResult result = RunTool(TAVLO_TEST_MODULE_NOVERSION);
    EXPECT_NE(0, result.exitCode);
    EXPECT_NE(std::string::npos, result.output.find("OLESelfRegister")) << result.output;
    // Refused before loading: the module's DllRegisterServer never ran.
    EXPECT_EQ(std::string::npos,
              result.output.find("DllRegisterServer of the module without version"))
        << result.output;
}

TEST_F(RegisterServerToolTest, RefusesAMissingModuleAndBadArguments) {
    EXPECT_NE(0, RunTool("/nonexistent/module.so").exitCode);
    EXPECT_NE(0, RunTool("").exitCode);
    // The module is a good one here, so only the unknown switch can cause the refusal.
    EXPECT_NE(0, RunTool(std::string("/x ") + TAVLO_TEST_MODULE).exitCode);
}

}  // namespace
