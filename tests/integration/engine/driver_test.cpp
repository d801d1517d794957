#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "peers/sip_probe.h"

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

TEST(Driver, CallPeerSendsItsInviteToTheGivenProxy) {
    peers::SipProbe far;
    std::optional<peers::ReceivedSip> invite;
    std::thread answering([&] {
        invite = far.NextRequest(std::chrono::seconds(5), 0);
        if (invite) far.Answer(*invite, 486);
    });
    const std::string output = RunDriver(
        "bind\nset 8 int 0\nset 16 int 0\nlisten\ninit\n"
        "call 1002 " +
        far.ip() + " " + std::to_string(far.port()) + " 1001\nwait 1500\nterminate\n");
    answering.join();
    ASSERT_TRUE(invite) << output;
    EXPECT_EQ(invite->msg.method, "INVITE");
    EXPECT_EQ(invite->msg.uri.rfind("sip:1002@" + far.ip() + ":" + std::to_string(far.port()), 0),
              0u)
        << invite->msg.uri;
    EXPECT_NE(output.find("status=9 code=486"), std::string::npos) << output;
}

}  // namespace
