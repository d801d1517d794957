#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

std::string RunDriver(const std::string& script) {
    const std::string path = ::testing::TempDir() + "driver_script_" + std::to_string(getpid());
    std::ofstream(path) << script;
    std::string output;
    FILE* pipe =
        popen((std::string(TELVANE_DRIVER) + " " + TELVANE_LIBRARY + " " + path).c_str(), "r");
    char buffer[1024];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    if (pipe) pclose(pipe);
    std::remove(path.c_str());
    return output;
}

// Drops the timing the driver prints after init and terminate results.
std::string WithoutTimes(std::string text) {
    for (std::size_t at; (at = text.find("ms\n")) != std::string::npos;) {
        const std::size_t space = text.rfind(' ', at);
        text.erase(space, at + 2 - space);
    }
    return text;
}

TEST(Driver, BindsEveryOrdinalAndRunsAScript) {
    const std::string output = RunDriver(
        "bind\n"
        "set 8 int 0\n"
        "set 9 text Softphone/1.0\n"
        "get 9 text\n"
        "get 14 text\n"
        "listen\n"
        "init\n"
        "init\n"
        "op 11 257\n"
        "list\n"
        "wait 50\n"
        "terminate\n"
        "unlisten\n");
    EXPECT_EQ(WithoutTimes(output),
              "bound 93\n"
              "set 0\n"
              "set 0\n"
              "get 9 Softphone/1.0\n"
              "get 14 error -992\n"
              "listen 0\n"
              "init 0\n"
              "init -999\n"
              "op 11 -998\n"
              "list 0\n"
              "wait 0\n"
              "terminate 0\n"
              "unlisten 0\n");
}

TEST(Driver, UnknownCommandStops) {
    EXPECT_EQ(RunDriver("bind\nfrobnicate\nbind\n"),
              "bound 93\nerror unknown command: frobnicate\n");
}

}  // namespace
