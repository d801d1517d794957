/*
 * Drives outgoing calls from the engine against real and scripted SIP peers, and checks the
 * statuses, codes, SIP text and audio each call produces. Each test builds its peers and dials
 * through the fixture's Dial or through DialThrough. It then calls Pump until the statuses
 * reported for the call id appear, and most tests end by hanging up and waiting for ENDED so that
 * LiveCalls reads 0. Audio checks read WAV files: what baresip received, the engine's own
 * recordings, or the loudspeaker file, which is read only after Engine::Terminate. Several tests
 * put engine settings they changed back before finishing, since every test reaches the same
 * Engine::Get().
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/baresip.h"
#include "peers/dns_server.h"
#include "peers/file_squeeze.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"
#include "proxy_script.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using testsupport::ProxyScript;

// The two tones are far apart in frequency, so a recording that holds both can be split by tone
// share into our side and the far side.
constexpr double kOurToneHz = 700;
constexpr double kFarToneHz = 1000;

// The engine calling baresip through Kamailio, the real kit on its file
// device; its microphone plays kOurToneHz and the far end kFarToneHz.
class EngineOutgoingTest : public EngineCallTest {
  protected:
    // Dials through a ProxyScript, so the script's answers choose the proxy for each attempt and
    // the script records what it was asked. Call must return a positive value. Because the check
    // is an EXPECT rather than an ASSERT, a failed Call lets the test go on with id still 0.
    static int DialThrough(ProxyScript& script, const char* destination) {
        int id = 0;
        EXPECT_GT(Engine::Get().Call(&id, destination, &ProxyScript::Callback, &script, "1001",
                                     "secret1", "Caller", nullptr),
                  0);
        return id;
    }
};

// Walks one call through its whole life: ringing, answer, a DTMF digit, hangup, and then the audio
// the far end recorded.
TEST_F(EngineOutgoingTest, CallRingsConnectsCarriesVoiceAndHangsUp) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "manual"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    // RINGING is awaited first. TRYING is then only checked as already recorded, because it comes
    // earlier in the call.
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_RINGING); }, 3s));
    EXPECT_TRUE(HasStatus(id, VRX_CALL_STAT_TRYING));
    far.Accept();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s));
    // Gives the media time to flow after the answer, so the far end's recording holds enough of
    // our tone before the digit and the hangup.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Engine::Get().TouchTone(id, '4'), 0);
    const std::optional<std::string> digit = far.WaitEvent("CALL_DTMF_START", 3s);
    ASSERT_TRUE(digit) << far.Log();
    EXPECT_EQ(peers::JsonField(*digit, "param"), "4");
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(LiveCalls(), 0);

    const std::optional<peers::WavData> received = far.Received();
    ASSERT_TRUE(received);
    // More than half of the far end's steady audio must be our 700 Hz microphone tone.
    EXPECT_GT(peers::SteadyToneShare(*received, kOurToneHz), 0.5);
}

TEST_F(EngineOutgoingTest, RingBackIsHeardWhileTheFarEndRings) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "manual"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_RINGING); }, 3s));
    std::this_thread::sleep_for(1500ms);  // the ring-back's first 2 s sound
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    // The kit's loudspeaker file is complete once the kit has stopped.
    Engine::Get().Terminate();
    const std::optional<peers::WavData> heard = peers::ReadWav(dir.path() / "loudspeaker.wav");
    ASSERT_TRUE(heard);
    // Half a second from where the sound starts.
    const auto first = std::find_if(heard->samples.begin(), heard->samples.end(),
                                    [](float sample) { return std::abs(sample) > 0.01f; });
    // Half a second of samples; at 8000 Hz this is 4000 samples. The assert below makes sure that
    // many samples remain after the first loud one.
    const std::size_t span = static_cast<std::size_t>(heard->sample_rate / 2);
    ASSERT_GT(static_cast<std::size_t>(heard->samples.end() - first), span) << "no ring-back";
    const std::vector<float> ringing(first, first + static_cast<std::ptrdiff_t>(span));
    // 440 Hz and 480 Hz together must carry over 0.6 of that half second, while 620 Hz stays under
    // 0.05. This tells the ring-back apart from a tone that contains 620 Hz.
    const double ring = peers::ToneShare(ringing, heard->sample_rate, 440) +
                        peers::ToneShare(ringing, heard->sample_rate, 480);
    EXPECT_GT(ring, 0.6);
    EXPECT_LT(peers::ToneShare(ringing, heard->sample_rate, 620), 0.05);
}

// The fixed proxy's callback gives up after the refusal: the call ends
// with the refusal's code and reason, and nothing of it stays behind.
TEST_F(EngineOutgoingTest, BusyFarEndEndsTheCallWithItsRefusalOnceTheCallbackGivesUp) {
    // The refusal reaches the engine with no ProxyScript, so the test expects ENDED with 486 and
    // no BUSY status. The ringing-hangup test below gets BUSY from the same code.
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "manual"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    far.Hangup();  // 486 Busy Here
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    EXPECT_EQ(StatusesOf(id).back(), VRX_CALL_STAT_ENDED);
    EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_BUSY));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 486);
    EXPECT_FALSE(ReasonWith(id, VRX_CALL_STAT_ENDED).empty());
    EXPECT_EQ(LiveCalls(), 0);
}

// A call hung up while it rings waits for its INVITE's end: the far end's
// answer to the CANCEL ends it with 487, a refusal that crossed the CANCEL
// ends it busy or congested, with its tone, until the program hangs up again.
TEST_F(EngineOutgoingTest, RingingCallHungUpEndsByTheFinalResponseOfItsInvite) {
    // Each case gives the final code the far end sends to the INVITE after the CANCEL, and the
    // status that code must produce.
    struct Case {
        int final_code;
        const char* reason;
        int status;
    };
    for (const Case& c : {Case{487, "Request Terminated", VRX_CALL_STAT_ENDED},
                          Case{486, "Busy Here", VRX_CALL_STAT_BUSY},
                          Case{503, "Service Unavailable", VRX_CALL_STAT_BUSY}}) {
        SCOPED_TRACE(c.final_code);
        // SipProbe is a bare SIP endpoint the test drives by hand, so the order of the CANCEL, its
        // 200 and the INVITE's final answer is chosen exactly.
        peers::SipProbe far;
        const int id = Dial(far.ip(), far.port(), "1002");
        std::optional<peers::ReceivedSip> invite = NextRequest(far);
        ASSERT_TRUE(invite);
        // The 180 and the final answer share one To tag, so both belong to the same early dialog.
        const peers::AnswerParts ringing{.to_tag = "far1"};
        far.Answer(*invite, 180, "Ringing", ringing);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_RINGING); }, 3s));
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        std::optional<peers::ReceivedSip> cancel = NextRequest(far);
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->msg.method, "CANCEL");
        // The predicate is never true, so this pumps for the full 100 ms. The call must still not
        // have ended, because the CANCEL alone does not end it.
        Pump([] { return false; }, 100ms);
        EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_ENDED)) << "ended before its INVITE did";
        far.Answer(*cancel, 200, "OK");
        // The CANCEL gets its 200 before the INVITE gets its final code. In the 487 case this
        // matches a normal cancel; the 486 and 503 cases act as refusals that crossed the CANCEL.
        far.Answer(*invite, c.final_code, c.reason, ringing);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, c.status); }, 3s));
        EXPECT_EQ(CodeWith(id, c.status), c.final_code);
        EXPECT_EQ(ReasonWith(id, c.status), c.reason);
        // A non-2xx final answer to an INVITE must be acknowledged, so the next request the probe
        // sees has to be an ACK.
        std::optional<peers::ReceivedSip> ack = NextRequest(far);
        ASSERT_TRUE(ack);
        EXPECT_EQ(ack->msg.method, "ACK");
        // A busy or congested end keeps the call alive for its tone, so LiveCalls is 1 until a
        // second Hangup brings ENDED.
        if (c.status == VRX_CALL_STAT_BUSY) {
            EXPECT_EQ(LiveCalls(), 1) << "the tone plays until the program hangs up again";
            EXPECT_EQ(Engine::Get().Hangup(id), 0);
            ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
        }
        EXPECT_EQ(LiveCalls(), 0);
    }
}

TEST_F(EngineOutgoingTest, RefusedCallGoesBackToTheProxyCallbackBeforeItEnds) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "manual"));
    // Both script answers send the call to the same Kamailio, so the second attempt reaches the
    // far end again after its first refusal.
    const ProxyScript::Answer kamailio{ProxyCallback_OK, proxy.ip(), proxy.port()};
    ProxyScript script({kamailio, kamailio});
    const int id = DialThrough(script, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    far.Hangup();  // 486 Busy Here
    // A second CALL_INCOMING shows the engine went back to the callback after the 486 instead of
    // ending the call.
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << "the callback's proxy is tried again";
    far.Accept();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();
    // The refusal is reported as FAILED, and this comes before the retry is answered.
    EXPECT_TRUE(StatusBefore(id, VRX_CALL_STAT_FAILED, VRX_CALL_STAT_ANSWERED));
    EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_BUSY));
    const auto asked = script.asked();
    ASSERT_EQ(asked.size(), 2u);
    // The second time the callback is asked, it is told the refusal's code and a non-empty reason.
    EXPECT_EQ(asked[1].last_code, 486);
    EXPECT_FALSE(asked[1].reason.empty());
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));

    // Once the callback gives up, the refusal ends the call.
    ProxyScript once({kamailio});
    const int busy = DialThrough(once, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    far.Hangup();
    ASSERT_TRUE(Pump([&] { return HasStatus(busy, VRX_CALL_STAT_ENDED); }, 5s));
    EXPECT_TRUE(StatusBefore(busy, VRX_CALL_STAT_FAILED, VRX_CALL_STAT_ENDED));
    EXPECT_FALSE(HasStatus(busy, VRX_CALL_STAT_BUSY));
    EXPECT_EQ(CodeWith(busy, VRX_CALL_STAT_ENDED), 486);
    EXPECT_EQ(once.asked().size(), 2u);
    EXPECT_EQ(LiveCalls(), 0);
}

// The addresses of a proxy name are tried in turn on 503 before the
// callback hears of it; its next proxy then takes the call.
TEST_F(EngineOutgoingTest, UnavailableAddressesOfAProxyNameAreWalkedBeforeTheCallback) {
    // A per-process loopback subnet keeps parallel test processes apart. For pid 12345 the octet
    // is 100 + 45 = 145, giving "127.0.145."; the range 100–249 always stays a valid octet.
    const std::string net = "127.0." + std::to_string(100 + ::getpid() % 150) + ".";
    const std::vector<std::string> ips{net + "11", net + "12"};
    // Both refusing proxies need the same port, because the name's A records carry only addresses
    // and the script gives one port.
    const std::uint16_t port = peers::FreeCommonUdpPort(ips);
    peers::Kamailio a({.ip = ips[0], .port = port, .fail_code = 503});
    peers::Kamailio b({.ip = ips[1], .port = port, .fail_code = 503});
    peers::DnsOptions names{.ip = net + "2", .port = 53};
    // Two A records for one name, so the engine has two addresses to walk for proxy.sip.test.
    for (const std::string& ip : ips) names.a_records.emplace("proxy.sip.test", ip);
    peers::DnsServer dns(names);
    Engine::Get().SetConfig(VRX_PARAM_DNS_SERVERS, dns.ip().data(),
                            static_cast<int>(dns.ip().size()));

    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    // The first answer names the refusing pair by DNS name. The second answer is the real proxy,
    // reached only after both addresses have answered 503.
    ProxyScript script(
        {{ProxyCallback_OK, "proxy.sip.test", port}, {ProxyCallback_OK, proxy.ip(), proxy.port()}});
    const int id = DialThrough(script, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 8s)) << far.Log();
    for (peers::Kamailio* refusing : {&a, &b}) {
        // Each refused exactly one INVITE.
        const std::string refused = refusing->Rpc({"stats.get_statistics", "5xx_replies"});
        // Takes the number after the first '=' in the RPC reply as the 5xx count. If the reply has
        // no '=', the value -1 is used so the check fails and shows the reply.
        const std::size_t equals = refused.find('=');
        EXPECT_EQ(equals == std::string::npos ? -1 : std::atoi(refused.c_str() + equals + 1), 1)
            << refusing->hostport() << refused;
    }
    const auto asked = script.asked();
    ASSERT_EQ(asked.size(), 2u);
    // The callback is asked a second time only after the whole name failed, and it then hears the
    // last 503.
    EXPECT_EQ(asked[1].last_code, 503);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    // Clears the DNS server setting so later tests resolve without the test server.
    Engine::Get().SetConfig(VRX_PARAM_DNS_SERVERS, "", 0);
}

TEST_F(EngineOutgoingTest, HangupBeforeAnswerCancels) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "manual"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_RINGING); }, 3s));
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s)) << far.Log();
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), 487);
    EXPECT_EQ(ReasonWith(id, VRX_CALL_STAT_ENDED), "Request Terminated");
    EXPECT_EQ(LiveCalls(), 0);
}

TEST_F(EngineOutgoingTest, DialledTextThatWouldBreakTheRequestIsRefused) {
    // None of these calls should be accepted, so no call should come into being and the proxy
    // address is never dialled.
    FixedProxy nowhere{"127.0.0.1", 9};
    for (const char* destination :
         {"10\r\n02", "<sip:1002@127.0.0.1>", "10 02", "1002>", "", "sip:", "10\n02"}) {
        int id = 0;
        EXPECT_EQ(Engine::Get().Call(&id, destination, &FixedProxyCallback, &nowhere, "1001",
                                     nullptr, nullptr, nullptr),
                  VRX_FAILED)
            << destination;
    }
    // The extension list ends with nullptr. Its one entry carries CRLF and a second header, so
    // Call must refuse it.
    const char* breaking_extension[] = {"x-call\r\nVia: evil", nullptr};
    int id = 0;
    EXPECT_EQ(Engine::Get().Call(&id, "1002", &FixedProxyCallback, &nowhere, "1001", nullptr,
                                 nullptr, breaking_extension),
              VRX_FAILED);
    // A space in the caller's user part is refused the same way.
    EXPECT_EQ(Engine::Get().Call(&id, "1002", &FixedProxyCallback, &nowhere, "10 01", nullptr,
                                 nullptr, nullptr),
              VRX_FAILED);
    EXPECT_EQ(LiveCalls(), 0);
}

TEST_F(EngineOutgoingTest, CallWhoseRtpPortsAreTakenFailsWithoutAnId) {
    // A socket on the range's only pair of ports.
    peers::SilentUdpSocket holder("127.0.0.1");
    // Rounds the held port down to even. For port 40001 this gives 40000, so the range is
    // 40000–40001 and the holder's socket sits on one of the pair.
    const int even = holder.port() & ~1;
    SetInt(VRX_PARAM_RTP_PORT_MIN, even);
    SetInt(VRX_PARAM_RTP_PORT_MAX, even + 1);
    FixedProxy nowhere{"127.0.0.1", 9};
    // A sentinel value: a failed Call must leave the id untouched.
    int id = -7;
    EXPECT_EQ(Engine::Get().Call(&id, "1002", &FixedProxyCallback, &nowhere, "1001", nullptr,
                                 nullptr, nullptr),
              VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(LiveCalls(), 0);
    SetInt(VRX_PARAM_RTP_PORT_MAX, 0);
}

std::size_t Entries(const char* folder) {
    std::size_t count = 0;
    // Counts directory entries; the loop variable is only there to step the iterator.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
    return count;
}

TEST_F(EngineOutgoingTest, HundredCallsInARowLeaveNothingBehind) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    std::size_t descriptors = 0;
    std::size_t threads = 0;
    for (int round = 0; round < 100; ++round) {
        const int id = Dial(proxy, "1002");
        ASSERT_GT(id, 0) << round;
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s))
            << round << far.Log();
        EXPECT_EQ(Engine::Get().Hangup(id), 0);
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s)) << round;
        ASSERT_EQ(LiveCalls(), 0) << round;
        // The baseline is taken after the first call, so anything that call sets up once and keeps
        // counts as normal. Only growth across the remaining 99 calls fails the test.
        if (round == 0) {
            // The kit lets go of a channel's sockets on its own threads just
            // after the ended status: count once that has settled.
            Pump([] { return false; }, 300ms);
            descriptors = Entries("/proc/self/fd");
            threads = Entries("/proc/self/task");
        }
    }
    // Waits up to 3 s for both counts to return to the baseline, then checks them whether or not
    // they got there.
    Pump(
        [&] {
            return Entries("/proc/self/fd") == descriptors && Entries("/proc/self/task") == threads;
        },
        3s);
    EXPECT_EQ(Entries("/proc/self/fd"), descriptors);
    EXPECT_EQ(Entries("/proc/self/task"), threads);
}

TEST_F(EngineOutgoingTest, UnknownUserFails) {
    peers::Kamailio proxy(Accounts());
    const int id = Dial(proxy, "1999");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 5s));
    EXPECT_TRUE(HasStatus(id, VRX_CALL_STAT_FAILED));
    EXPECT_EQ(LiveCalls(), 0);
}

// Root mean square of samples[from, to). For {0.5, -0.5} over 0–2 the result is sqrt(0.5 / 2) =
// 0.5. An empty range gives 0 instead of dividing by zero.
double Rms(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += double{samples[i]} * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// A lambda without captures can only reach a global. The counter is atomic so the test body can
// read it while the hook writes it.
std::atomic<int> hooked_frames{0};

TEST_F(EngineOutgoingTest, MediaOperationsActOnTheLiveCall) {
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    // Only frames whose kind is 5 are counted, matching the kind that SetMediaProcess switches on
    // below.
    Engine::Get().SetMediaHook(
        [](int, int kind, int16_t*, int, int) { hooked_frames += kind == 5 ? 1 : 0; });
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();

    const std::filesystem::path recording = dir.path() / "call.wav";
    EXPECT_EQ(Engine::Get().StopRecordingCall(id), -992) << "nothing is recording yet";
    EXPECT_EQ(Engine::Get().StartRecordingCall(id, (dir.path() / "no/such/dir.wav").c_str()), -992);
    EXPECT_EQ(Engine::Get().StartRecordingCall(id, "/dev/full"), -992);
    // A recording whose file stops taking frames is not a success. (Not the
    // file-size limit here: the loudspeaker's stand-in is a file too.)
    if (peers::FileSqueeze::Unavailable(peers::FileSqueeze::kDiskFull).empty()) {
        peers::FileSqueeze squeeze(peers::FileSqueeze::kDiskFull, "squeezed.wav");
        ASSERT_EQ(Engine::Get().StartRecordingCall(id, squeeze.file().c_str()), 0);
        squeeze.Squeeze();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(Engine::Get().StopRecordingCall(id), -992);
        // After the failed stop, the recording no longer exists, so a second stop fails too.
        EXPECT_EQ(Engine::Get().StopRecordingCall(id), -992) << "it is gone";
    }
    ASSERT_EQ(Engine::Get().StartRecordingCall(id, recording.c_str()), 0);
    // Turns on processing with kind 5 for two seconds, then turns it off with 0, so the hook count
    // stops growing from here on.
    EXPECT_EQ(Engine::Get().SetMediaProcess(id, 0, 5), 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Engine::Get().SetMediaProcess(id, 0, 0), 0);
    EXPECT_EQ(Engine::Get().StopRecordingCall(id), 0);
    EXPECT_GT(hooked_frames.load(), 50) << "the hook sees the microphone's 10 ms frames";
    const int after_off = hooked_frames.load();

    std::optional<peers::WavData> both = peers::ReadWav(recording);
    ASSERT_TRUE(both);
    // At least 8000 samples are required, so that at least 4000 remain once the start of the
    // recording is dropped.
    ASSERT_GT(both->samples.size(), 8000u);
    const std::vector<float> steady(both->samples.begin() + 4000, both->samples.end());
    // The recording mixes both directions, so each tone must hold a fair share of the steady part.
    EXPECT_GT(peers::ToneShare(steady, both->sample_rate, kOurToneHz), 0.15);
    EXPECT_GT(peers::ToneShare(steady, both->sample_rate, kFarToneHz), 0.15);

    const std::filesystem::path prompt = dir.path() / "prompt.wav";
    peers::WriteToneWav(prompt, 1500, 1, 16000);
    // The prompt is started and stopped at once; both calls only need to succeed on a live call.
    EXPECT_GE(Engine::Get().PlayWavFile(id, prompt.c_str(), 0), 0);
    EXPECT_GE(Engine::Get().StopPlayingWavFile(id), 0);

    ASSERT_EQ(Engine::Get().MuteMic(id, 1), 0);
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    EXPECT_EQ(hooked_frames.load(), after_off) << "a hook switched off is not called";
    // Once the call has ended, its id is no longer valid for media calls.
    EXPECT_EQ(Engine::Get().MuteMic(id, 1), VRX_ERR_INVALID_CALL_ID);
    Engine::Get().SetMediaHook(nullptr);

    const std::optional<peers::WavData> heard = far.Received();
    ASSERT_TRUE(heard);
    const std::size_t rate = static_cast<std::size_t>(heard->sample_rate);
    const std::size_t end = heard->samples.size();
    // The talking window runs from 0.5 s to 1.5 s. The muted window runs from 1 s before the end
    // to 0.25 s before it; at 8000 Hz these are samples 4000–12000 and end-8000 to end-2000.
    ASSERT_GT(end, 3 * rate);
    const double talking = Rms(heard->samples, rate / 2, 3 * rate / 2);
    const double muted = Rms(heard->samples, end - rate, end - rate / 4);
    EXPECT_GT(talking, 0.05);
    // The muted level must be under a twentieth of the talking level.
    EXPECT_LT(muted, talking / 20) << "the far end hears nothing once the microphone is muted";
}

TEST_F(EngineOutgoingTest, MutedLoudspeakerSilencesTheCallButNotAPromptPlayedToIt) {
    constexpr double kPromptHz = 1500;
    peers::Kamailio proxy(Accounts());
    peers::Baresip far(FarEnd(proxy, "auto"));
    const int id = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 5s)) << far.Log();
    // Lets the far end's tone reach the loudspeaker before the mute, so the recording has unmuted
    // blocks to find.
    std::this_thread::sleep_for(1500ms);
    ASSERT_EQ(Engine::Get().MuteSpeaker(id, 1), 0);
    std::this_thread::sleep_for(500ms);
    const std::filesystem::path prompt = dir.path() / "prompt.wav";
    peers::WriteToneWav(prompt, kPromptHz, 1, 16000);
    EXPECT_GE(Engine::Get().PlayWavFile(id, prompt.c_str(), 0), 0);
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(Engine::Get().Hangup(id), 0);
    ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
    Engine::Get().Terminate();  // the loudspeaker file is complete

    const std::optional<peers::WavData> heard = peers::ReadWav(dir.path() / "loudspeaker.wav");
    ASSERT_TRUE(heard);
    // Tone shares taken block by block, using 0.1 as the block size, for the far tone and for the
    // prompt tone.
    const std::vector<double> far_share = peers::ToneShares(*heard, kFarToneHz, 0.1);
    const std::vector<double> prompt_share = peers::ToneShares(*heard, kPromptHz, 0.1);
    auto above = [](double share) { return share > 0.5; };
    const auto far_heard = std::find_if(far_share.begin(), far_share.end(), above);
    ASSERT_NE(far_heard, far_share.end()) << "the far end is heard before the mute";
    // The search for the prompt starts at the first block where the far end was heard, so the
    // prompt has to sound after the far end did.
    const auto prompt_heard = std::find_if(prompt_share.begin() + (far_heard - far_share.begin()),
                                           prompt_share.end(), above);
    ASSERT_NE(prompt_heard, prompt_share.end()) << "the prompt sounds although the call is muted";
    // The mute came before the prompt, so from the prompt's first block to the end the far tone
    // must stay under 0.1.
    for (std::size_t block = static_cast<std::size_t>(prompt_heard - prompt_share.begin());
         block < far_share.size(); ++block) {
        EXPECT_LT(far_share[block], 0.1) << "far end heard while muted, block " << block;
    }
}

TEST_F(EngineOutgoingTest, ChallengerFailingTheServerCheckGetsNoCredentials) {
    peers::Kamailio proxy(Accounts());  // its answers say "Server: TestProxy/5.6"
    peers::Baresip far(FarEnd(proxy, "manual"));
    SetInt(21, 1);
    const std::string other = "otherproxy/";
    Engine::Get().SetConfig(VRX_PARAM_SERVER_CHECK_PREFIX, other.data(),
                            static_cast<int>(other.size()));
    // The check prefix does not match the proxy's Server header. The challenge gets no credentials
    // and the call fails without reaching the far end.
    const int refused = Dial(proxy, "1002");
    ASSERT_TRUE(Pump([&] { return HasStatus(refused, VRX_CALL_STAT_ENDED); }, 5s));
    EXPECT_TRUE(HasStatus(refused, VRX_CALL_STAT_FAILED));
    EXPECT_FALSE(far.WaitEvent("CALL_INCOMING", 500ms)) << "the INVITE went on without credentials";

    const std::string ours = "TestProxy/";
    Engine::Get().SetConfig(VRX_PARAM_SERVER_CHECK_PREFIX, ours.data(),
                            static_cast<int>(ours.size()));
    // With a matching prefix, the same challenge is answered and the INVITE reaches the far end.
    const int passed = Dial(proxy, "1002");
    EXPECT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    Engine::Get().Hangup(passed);
    ASSERT_TRUE(Pump([&] { return HasStatus(passed, VRX_CALL_STAT_ENDED); }, 3s));
    SetInt(21, 0);
}

// A far end that reads our INVITE and answers it with a final code.
struct InviteCase {
    // Nullptr means the call is placed without a password.
    const char* password;
    int offer_rate_info;
    int require_call_detail;
    int advertise_timer;
    int ptime;
    const char* destination;
    const char* uri_tail;  // what the request URI and the To URI end with
    int answer;
    int status;
};

// The option tags of all Supported headers of a message.
std::vector<std::string> OptionTags(const peers::SipMessage& m) {
    std::vector<std::string> tags;
    for (const std::string& value : m.Headers("Supported")) {
        std::size_t start = 0;
        while (start <= value.size()) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            std::string tag = value.substr(start, comma - start);
            // A tag made only of spaces is erased whole here. The next erase then starts at npos +
            // 1, which is 0, and leaves it empty.
            tag.erase(0, tag.find_first_not_of(' '));
            tag.erase(tag.find_last_not_of(' ') + 1);
            if (!tag.empty()) tags.push_back(tag);
            start = comma + 1;
        }
    }
    return tags;
}

bool EndsWith(const std::string& text, const std::string& tail) {
    // The size check comes first, so compare never gets a start position before the text.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(EngineOutgoingTest, InviteCarriesServiceHeadersAndFinalCodesGiveTheirStatus) {
    // The first case has no password, no ptime and a plain number, and its URI ends with the
    // probe's host and the port marker. Its 404 gives FAILED, while the other final codes give
    // only ENDED.
    const InviteCase cases[] = {
        {nullptr, 0, 1, 1, 0, "1002", "@127.0.0.1:PORT;transport=udp", 404, VRX_CALL_STAT_FAILED},
        {"secret1", 1, 1, 1, 30, "tel:1002", ";transport=udp;user=phone", 480, VRX_CALL_STAT_ENDED},
        {nullptr, 1, 0, 0, 20, "sips:1002", ";transport=udp", 503, VRX_CALL_STAT_ENDED},
        {"secret1", 0, 0, 0, 0, "1002", ";transport=udp", 500, VRX_CALL_STAT_ENDED},
    };
    const char* extensions[] = {"x-first", "x-second", nullptr};
    SetInt(38, 0);  // the system's version left out: the text is exactly ours
    int round = 0;
    for (const InviteCase& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case's flags go into numbered options before the call, and the INVITE is then
        // checked for the headers those flags control.
        SetInt(32, c.offer_rate_info);
        SetInt(49, c.require_call_detail);
        SetInt(40, c.advertise_timer);
        SetInt(39, c.ptime);
        // Set while the engine runs: the next request carries it.
        const std::string agent = "Phone/" + std::to_string(++round);
        Engine::Get().SetConfig(9, agent.data(), static_cast<int>(agent.size()));
        peers::SipProbe far;
        // The probe's address becomes the fixed proxy for this round's call.
        proxy_host = far.ip();
        fixed = FixedProxy{proxy_host.c_str(), far.port()};
        int id = 0;
        ASSERT_GT(Engine::Get().Call(&id, c.destination, &FixedProxyCallback, &fixed, "1001",
                                     c.password, "Caller", extensions),
                  0);
        std::optional<peers::ReceivedSip> invite = NextRequest(far);
        ASSERT_TRUE(invite);
        ASSERT_EQ(invite->msg.method, "INVITE");
        const peers::SipMessage& m = invite->msg;
        EXPECT_EQ(m.Header("User-Agent"), agent);
        EXPECT_EQ(m.Headers("User-Agent").size(), 1u);
        EXPECT_EQ(m.Header("Accept-Language"), "en");
        // The test expects Alert-Info exactly in the cases dialled without a password.
        EXPECT_EQ(m.Has("Alert-Info"), c.password == nullptr);
        if (!c.password) {
            EXPECT_EQ(m.Header("Alert-Info"), "<http://127.0.0.1/Bellcore-dr2>");
        }
        // The extension list passed to Call must appear as one Proxy-Require header per entry, in
        // order.
        EXPECT_EQ(m.Headers("Proxy-Require"), (std::vector<std::string>{"x-first", "x-second"}));
        const std::vector<std::string> tags = OptionTags(m);
        EXPECT_EQ(std::count(tags.begin(), tags.end(), "x-rate-info"), c.offer_rate_info);
        EXPECT_EQ(std::count(tags.begin(), tags.end(), "timer"), c.advertise_timer);
        EXPECT_EQ(m.Headers("Require"), c.require_call_detail
                                            ? std::vector<std::string>{"x-call-detail"}
                                            : std::vector<std::string>{});
        // "PORT" in a case's tail stands for the probe's port, which is known only once the probe
        // is made.
        std::string tail = c.uri_tail;
        if (tail.find("PORT") != std::string::npos) {
            tail.replace(tail.find("PORT"), 4, std::to_string(far.port()));
        }
        // rfind at position 0 returns 0 only when the URI starts with "sip:1002@", whatever scheme
        // the destination used.
        EXPECT_EQ(m.uri.rfind("sip:1002@", 0), 0u) << m.uri;
        EXPECT_TRUE(EndsWith(m.uri, tail)) << m.uri;
        EXPECT_NE(m.Header("To").find(tail + ">"), std::string::npos) << m.Header("To");
        // With a ptime set, the body must carry exactly that ptime line. With none set, no a=ptime
        // line may appear at all.
        const bool ptime =
            m.body.find("a=ptime:" + std::to_string(c.ptime) + "\r\n") != std::string::npos;
        EXPECT_EQ(ptime, c.ptime != 0) << m.body;
        EXPECT_EQ(m.body.find("a=ptime") != std::string::npos, c.ptime != 0) << m.body;
        far.Answer(*invite, c.answer);
        // The case's status comes first and ENDED after it; the code recorded with ENDED must be
        // the far end's final answer.
        ASSERT_TRUE(Pump([&] { return HasStatus(id, c.status); }, 3s));
        ASSERT_TRUE(Pump([&] { return HasStatus(id, VRX_CALL_STAT_ENDED); }, 3s));
        EXPECT_FALSE(HasStatus(id, VRX_CALL_STAT_BUSY));
        EXPECT_EQ(CodeWith(id, VRX_CALL_STAT_ENDED), c.answer);
        EXPECT_EQ(LiveCalls(), 0);
    }
    // Sets the options changed above to 0, 1, 1, 0 and 1 once all the cases have run.
    SetInt(32, 0);
    SetInt(49, 1);
    SetInt(40, 1);
    SetInt(39, 0);
    SetInt(38, 1);
}

}  // namespace
}  // namespace telvane
