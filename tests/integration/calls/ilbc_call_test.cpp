#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "engine_call_fixture.h"
#include "peers/net.h"
#include "peers/temp_dir.h"
#include "peers/wav.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// A tone in bursts, as speech comes in syllables: the kit's voice activity
// detector (on, as both sides offer CN) takes a steady tone for background
// noise within a second and sends comfort noise instead.
void WriteBurstyToneWav(const std::filesystem::path& file, double hz, double seconds) {
    constexpr int kRate = 16000;
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr);
    std::vector<short> samples(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t n = 0; n < samples.size(); ++n) {
        const bool on = n % (kRate * 6 / 10) < kRate * 4 / 10;  // 400 ms of each 600
        samples[n] =
            on ? static_cast<short>(10000 * std::sin(2 * std::numbers::pi * hz * n / kRate)) : 0;
    }
    sf_write_short(out, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(out);
}

constexpr double kOurToneHz = 700;
constexpr double kCallerToneHz = 1000;

// Two engines on loopback: this one answers on its own SIP port, from the
// full codec list (G.711 first, then iLBC); the caller is the real library in
// a process of its own (the driver), with a microphone of its own, placing
// the call with a password so that its offer is its preference: iLBC alone.
class IlbcCallTest : public EngineCallTest {
  protected:
    static inline std::mutex sip_mutex;
    static inline std::vector<std::string> sip_texts;

    void BeforeInit() override {
        sip_texts.clear();
        WriteBurstyToneWav(dir.path() / "microphone.wav", kOurToneHz, 30);
        listener.OnIncomingCall = [](void*, int id, const VrxIncomingCallEvent*) {
            EXPECT_EQ(Engine::Get().Answer(id), 0);
        };
        sip_port = peers::FreeUdpPort();
        SetInt(VRX_PARAM_SIP_PORT_MIN, sip_port);
        SetInt(VRX_PARAM_SIP_PORT_MAX, sip_port);
        Engine::Get().SetSipMessageCallback([](const VrxSipMessageEvent* message) {
            std::lock_guard lock(sip_mutex);
            sip_texts.emplace_back(message->text ? message->text : "");
        });
    }
    void TearDown() override {
        Engine::Get().SetSipMessageCallback(nullptr);
        EngineCallTest::TearDown();
    }

    // The caller: dials this engine, talks for `seconds`, hangs up.
    std::string RunCaller(int seconds) {
        const std::filesystem::path script = dir.path() / "caller_script";
        std::ofstream(script) << "bind\nset 8 int 0\nset 16 int 0\nset 5 text iLBC\nlisten\ninit\n"
                                 "call 1001 127.0.0.1 "
                              << sip_port << " 2002 secret\nwait " << seconds * 1000
                              << "\nhangup $last\nwait 500\nterminate\n";
        WriteBurstyToneWav(dir.path() / "caller_microphone.wav", kCallerToneHz, 30);
        const std::string command = "VOICEKIT_AUDIO_DEVICE=file VOICEKIT_AUDIO_IN=" +
                                    (dir.path() / "caller_microphone.wav").string() +
                                    " VOICEKIT_AUDIO_OUT=" + caller_loudspeaker().string() + " " +
                                    TELVANE_DRIVER + " " + TELVANE_LIBRARY + " " + script.string();
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        char buffer[1024];
        while (pipe && std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
        if (pipe) pclose(pipe);
        return output;
    }
    std::filesystem::path caller_loudspeaker() const {
        return dir.path() / "caller_loudspeaker.wav";
    }

    // The first SIP text starting with `start` that carried a description.
    static std::string Described(const std::string& start) {
        std::lock_guard lock(sip_mutex);
        for (const std::string& text : sip_texts) {
            if (text.rfind(start, 0) == 0 && text.find("m=audio") != std::string::npos) return text;
        }
        return {};
    }
    static std::string AnswerSent() { return Described("SIP/2.0 200"); }

    int sip_port = 0;
};

TEST_F(IlbcCallTest, CallNegotiatedToIlbcCarriesEachSidesTone) {
    std::string output;
    std::thread caller([&] { output = RunCaller(4); });
    // Events of this engine (the answer) are delivered while the caller runs.
    Pump([&] { return !AnswerSent().empty() && LiveCalls() == 0; }, 8s);
    caller.join();

    const std::string offer = Described("INVITE");
    EXPECT_NE(offer.find("RTP/AVP 102 101 13\r\n"), std::string::npos) << offer;
    const std::string answer = AnswerSent();
    ASSERT_FALSE(answer.empty()) << output;
    // One speech codec answered: iLBC, in 30 ms frames.
    EXPECT_NE(answer.find("a=rtpmap:102 iLBC/8000"), std::string::npos) << answer;
    EXPECT_NE(answer.find("a=fmtp:102 mode=30"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("PCMU"), std::string::npos) << answer;

    const std::optional<peers::WavData> we_heard = peers::ReadWav(loudspeaker());
    const std::optional<peers::WavData> caller_heard = peers::ReadWav(caller_loudspeaker());
    ASSERT_TRUE(we_heard) << output;
    ASSERT_TRUE(caller_heard) << output;
    // The call lasts four seconds, two thirds of them bursts of tone (about
    // 2.7 s); each side hears most of the other's.
    EXPECT_GT(peers::SecondsOfTone(*we_heard, kCallerToneHz), 2.0) << output;
    EXPECT_GT(peers::SecondsOfTone(*caller_heard, kOurToneHz), 2.0) << output;
}

}  // namespace
}  // namespace telvane
