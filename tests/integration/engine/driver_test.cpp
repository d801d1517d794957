#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"

namespace {

using namespace std::chrono_literals;

std::string RunDriver(const std::string& script, const std::string& redirect = "") {
    const std::string path = ::testing::TempDir() + "driver_script_" + std::to_string(getpid());
    std::ofstream(path) << script;
    std::string output;
    FILE* pipe = popen(
        (std::string(TELVANE_DRIVER) + " " + TELVANE_LIBRARY + " " + path + redirect).c_str(), "r");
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

// On a machine without a sound card (as here) the real device is asked
// for: the kit says so in one line of its own, and the sound libraries'
// own complaints stay out of stderr, through Init, a call and Terminate.
TEST(Driver, MissingSoundDeviceIsOneLineOfTheKitsOwn) {
    peers::SipProbe far;
    std::thread refusing([&] {
        if (auto invite = far.NextRequest(std::chrono::seconds(5), 0)) far.Answer(*invite, 486);
    });
    const std::string errors = ::testing::TempDir() + "driver_stderr_" + std::to_string(getpid());
    const char* device = std::getenv("VOICEKIT_AUDIO_DEVICE");
    const std::string saved = device ? device : "";
    ::unsetenv("VOICEKIT_AUDIO_DEVICE");
    RunDriver("bind\nset 8 int 0\nset 16 int 0\ninit\ncall 1002 " + far.ip() + " " +
                  std::to_string(far.port()) + " 1001\nwait 500\nterminate\n",
              " 2>" + errors);
    if (device) ::setenv("VOICEKIT_AUDIO_DEVICE", saved.c_str(), 1);
    refusing.join();
    std::ifstream file(errors);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    std::remove(errors.c_str());
    ASSERT_LE(lines.size(), 1u) << lines.front() << "\n" << lines.back();
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("voicekit: ", 0), 0u) << line;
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
    // The fixed proxy gives up after the refusal: the call ends with it.
    EXPECT_NE(output.find("status=10 code=486"), std::string::npos) << output;
}

// The real library in its own process, scripted: a call to baresip through
// Kamailio carries voice both ways and a digit, and ends on both sides.
TEST(Driver, CallThroughTheProxyCarriesVoiceAndDigitsAndEnds) {
    constexpr double kOurToneHz = 700;
    constexpr double kFarToneHz = 1000;
    peers::TempDir dir;
    peers::WriteToneWav(dir.path() / "microphone.wav", kOurToneHz, 30, 16000);
    ::setenv("VOICEKIT_AUDIO_DEVICE", "file", 1);
    ::setenv("VOICEKIT_AUDIO_IN", (dir.path() / "microphone.wav").c_str(), 1);
    ::setenv("VOICEKIT_AUDIO_OUT", (dir.path() / "loudspeaker.wav").c_str(), 1);
    peers::Kamailio proxy({.users = {{"1001", "secret1"}, {"1002", "secret2"}}});
    peers::Baresip far({.password = "secret2",
                        .registrar = proxy.hostport(),
                        .answer_mode = "manual",
                        .tone_hz = kFarToneHz});

    // The far end rings, so that the ringing status surely comes, and
    // answers while the script waits.
    std::string output;
    std::thread driver([&] {
        output = RunDriver(
            "bind\nset 8 int 0\nset 16 int 0\nlisten\ninit\n"
            "call 1002 " +
            proxy.ip() + " " + std::to_string(proxy.port()) +
            " 1001 secret1 Caller\n"
            "wait 2000\nop 6 $last 52\nwait 1000\nhangup $last\nwait 500\nlist\nterminate\n");
    });
    const bool rang = far.WaitEvent("CALL_INCOMING", 5s).has_value();
    if (rang) far.Accept();
    driver.join();
    ::unsetenv("VOICEKIT_AUDIO_DEVICE");
    ::unsetenv("VOICEKIT_AUDIO_IN");
    ::unsetenv("VOICEKIT_AUDIO_OUT");
    ASSERT_TRUE(rang) << output << far.Log();

    std::size_t at = 0;
    for (const char* status : {"status=3 ", "status=5 ", "status=6 ", "status=10 "}) {
        at = output.find(status, at);
        ASSERT_NE(at, std::string::npos) << status << " in order\n" << output;
    }
    EXPECT_NE(output.find("list 0\n"), std::string::npos) << "the slot is free\n" << output;
    const std::optional<std::string> digit = far.WaitEvent("CALL_DTMF_START", 3s);
    ASSERT_TRUE(digit) << far.Log();
    EXPECT_EQ(peers::JsonField(*digit, "param"), "4");
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 3s)) << far.Log();

    const std::optional<peers::WavData> far_heard = far.Received();
    ASSERT_TRUE(far_heard);
    EXPECT_GT(peers::SteadyToneShare(*far_heard, kOurToneHz), 0.5);

    const std::optional<peers::WavData> we_heard = peers::ReadWav(dir.path() / "loudspeaker.wav");
    ASSERT_TRUE(we_heard);
    // The far end's tone fills most of the three seconds the call lasted.
    EXPECT_GT(peers::SecondsOfTone(*we_heard, kFarToneHz), 2.0);
}

}  // namespace
