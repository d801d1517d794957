// Calls of the engine to far ends scripted by hand, each a voice kit of its
// own on a file device with its own tone: what each side hears, per codec,
// and in a conference of three.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "engine_call_fixture.h"
#include "kit_instance.h"
#include "kit_test_support.h"
#include "peers/rtp_tone.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;
using voicekit::testing::KitInstance;

constexpr double kOurToneHz = 700;  // the engine's microphone (the fixture's)

// The payloads of one payload type that reach a kit's sockets.
class PayloadTap final : public voicekit::DatagramHooks {
  public:
    explicit PayloadTap(int payload_type) : m_payload_type(payload_type) {}
    void OnBound(int, const sockaddr*, socklen_t) override {}
    void OnSent(int, const sockaddr_in&, const sockaddr_in&, const std::uint8_t*,
                std::size_t) override {}
    void OnReceived(int, const sockaddr_in&, const sockaddr_in&, const std::uint8_t* data,
                    std::size_t length) override {
        if (length <= 12 || (data[0] >> 6) != 2 || (data[1] & 0x7F) != m_payload_type) return;
        const std::size_t header = 12 + 4 * static_cast<std::size_t>(data[0] & 0x0F);
        if (length <= header) return;
        std::lock_guard lock(m_mutex);
        m_payloads.emplace_back(data + header, data + length);
    }
    std::vector<std::vector<std::uint8_t>> Payloads() {
        std::lock_guard lock(m_mutex);
        return m_payloads;
    }

  private:
    const int m_payload_type;
    std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_payloads;
};

// G.729 frames decoded by libavcodec's decoder, at 8 kHz; silence
// descriptions are left out.
std::vector<std::int16_t> DecodeG729WithLibavcodec(
    const std::vector<std::vector<std::uint8_t>>& payloads) {
    std::vector<std::int16_t> out;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_G729);
    AVCodecContext* context = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (context == nullptr) return out;
    context->sample_rate = 8000;
    av_channel_layout_default(&context->ch_layout, 1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (const auto& payload : payloads) {
            for (std::size_t at = 0; at + 10 <= payload.size(); at += 10) {
                std::uint8_t padded[10 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
                std::memcpy(padded, payload.data() + at, 10);
                packet->data = padded;
                packet->size = 10;
                if (avcodec_send_packet(context, packet) < 0) continue;
                while (avcodec_receive_frame(context, frame) == 0) {
                    const auto* samples = reinterpret_cast<const std::int16_t*>(frame->data[0]);
                    out.insert(out.end(), samples, samples + frame->nb_samples);
                    av_frame_unref(frame);
                }
            }
        }
    }
    packet->data = nullptr;
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return out;
}

std::string Description(const std::string& ip, int port, const char* codec, int payload_type,
                        const std::string& format_line) {
    std::string sdp = "v=0\r\no=- 1 1 IN IP4 " + ip + "\r\ns=-\r\nc=IN IP4 " + ip +
                      "\r\nt=0 0\r\nm=audio " + std::to_string(port) + " RTP/AVP " +
                      std::to_string(payload_type) + "\r\n";
    // A dynamic type is named.
    if (payload_type >= 96) {
        sdp += "a=rtpmap:" + std::to_string(payload_type) + " " + codec + "/8000\r\n";
    }
    if (!format_line.empty()) {
        sdp += "a=fmtp:" + std::to_string(payload_type) + " " + format_line + "\r\n";
    }
    return sdp + "a=sendrecv\r\n";
}

// One far end: a kit on a file device playing its tone, answering through
// the test's SIP probe.
struct FarEnd {
    FarEnd(const std::filesystem::path& dir, const std::string& name, double tone_hz)
        : in(dir / (name + "_in.wav")), out(dir / (name + "_out.wav")), tone(tone_hz) {
        voicekit::testing::WriteToneWav(in.string(), tone_hz, 16000, 1.0);
        kit.hardware->SetAudioDevice(voicekit::AudioDeviceKind::kFile, in.c_str(), out.c_str());
        kit.base->Init();
        port = voicekit::testing::FreePortPair();
    }
    // Starts the kit's side toward the engine's offer; the channel or -1.
    int Start(const std::string& offer, const char* codec, bool vad) {
        const peers::SdpAudio engine = peers::SdpAudioOf(offer);
        channel = voicekit::testing::OpenCall(kit, port, engine.port, codec);
        if (channel >= 0) kit.codec->SetVADStatus(channel, vad);
        return channel;
    }
    // What the kit played out, at 16 kHz; complete once the kit stopped.
    std::vector<std::int16_t> Heard() {
        kit.base->Terminate();
        return voicekit::testing::ReadWav(out.string());
    }

    std::filesystem::path in;
    std::filesystem::path out;
    double tone;
    KitInstance kit;
    int port = 0;
    int channel = -1;
};

class CodecCallTest : public EngineCallTest {
  protected:
    void BeforeInit() override { SetInt(VRX_PARAM_PACKET_TIME, 0); }

    static void SetText(int id, const std::string& text) {
        Engine::Get().SetConfig(id, text.c_str(), static_cast<int>(text.size()) + 1);
    }

    // Places a call to `number` at the probe and answers it 200 with the far
    // end's description; the call's id, 0 on failure.
    int CallAndAnswer(FarEnd& end, const char* number, const char* codec, int payload_type,
                      const std::string& format_line, bool vad) {
        const int id = Dial(probe.ip(), probe.port(), number);
        std::optional<peers::ReceivedSip> invite = NextRequest(probe);
        while (invite && invite->msg.method == "ACK")
            invite = NextRequest(probe);  // earlier calls'
        if (!invite || invite->msg.method != "INVITE") return 0;
        if (end.Start(invite->msg.body, codec, vad) < 0) return 0;
        peers::AnswerParts answer;
        answer.to_tag = std::string("far") + number;
        answer.headers = {{"Contact", "<sip:" + std::string(number) + "@" + probe.ip() + ":" +
                                          std::to_string(probe.port()) + ">"}};
        answer.content_type = "application/sdp";
        answer.body = Description(probe.ip(), end.port, codec, payload_type, format_line);
        probe.Answer(*invite, 200, "OK", answer);
        if (!Pump([&] { return HasStatus(id, VRX_CALL_STAT_ANSWERED); }, 3s)) return 0;
        return id;
    }

    // Lets the voice run, ends the calls (answering the BYEs) and stops the
    // engine's kit so that the loudspeaker file is complete.
    std::vector<std::int16_t> RunAndEnd(const std::vector<int>& ids,
                                        std::chrono::milliseconds length) {
        Pump([] { return false; }, length);
        for (int id : ids) Engine::Get().Hangup(id);
        AllCallsEnd(probe);
        Engine::Get().Terminate();
        return voicekit::testing::ReadWav(loudspeaker().string());
    }

    static std::vector<std::int16_t> Steady(const std::vector<std::int16_t>& samples, int rate) {
        // The first second and the last quarter may carry set-up and end.
        const std::size_t skip = static_cast<std::size_t>(rate);
        const std::size_t tail = static_cast<std::size_t>(rate / 4);
        if (samples.size() <= skip + tail) return {};
        return {samples.begin() + static_cast<std::ptrdiff_t>(skip),
                samples.end() - static_cast<std::ptrdiff_t>(tail)};
    }
    static double Snr(const std::vector<std::int16_t>& samples, double hz, int rate) {
        if (samples.empty()) return -100;
        return voicekit::testing::MedianToneToRestDb(samples.data(), samples.size(), hz, rate);
    }

    peers::SipProbe probe;
};

struct CodecCase {
    const char* codec;
    int payload_type;
    std::string preference;   // parameter 5
    int annex;                // parameter 61 or 62
    std::string format_line;  // the far end's fmtp
    bool far_vad;
    double floor_db;
};

class CodecCallPerCodec : public CodecCallTest, public ::testing::WithParamInterface<CodecCase> {
  protected:
    void BeforeInit() override {
        CodecCallTest::BeforeInit();
        SetText(VRX_PARAM_CODEC_PREFERENCES, GetParam().preference);
        SetInt(VRX_PARAM_ANNEX_A, GetParam().annex);
        SetInt(VRX_PARAM_ANNEX_B, GetParam().annex);
    }
};

TEST_P(CodecCallPerCodec, ToneCrossesBothWaysAboveTheCodecsFloor) {
    const CodecCase& c = GetParam();
    FarEnd far(dir.path(), "far", 1000);
    PayloadTap tap(c.payload_type);
    far.kit.network->RegisterDatagramHooks(&tap);
    const int id = CallAndAnswer(far, "1002", c.codec, c.payload_type, c.format_line, c.far_vad);
    ASSERT_GT(id, 0);
    const auto heard_here = Steady(RunAndEnd({id}, 2500ms), 16000);
    const auto heard_there = Steady(far.Heard(), 16000);
    far.kit.network->RegisterDatagramHooks(nullptr);

    const double here_db = Snr(heard_here, far.tone, 16000);
    const double there_db = Snr(heard_there, kOurToneHz, 16000);
    std::printf("%s (%s): engine hears %.1f dB, far end hears %.1f dB\n", c.codec,
                c.preference.c_str(), here_db, there_db);
    EXPECT_GT(here_db, c.floor_db);
    EXPECT_GT(there_db, c.floor_db);
    EXPECT_FALSE(tap.Payloads().empty());

    if (std::string(c.codec) == "G729") {
        // Our encoder's stream through a decoder that is not ours.
        const auto decoded = Steady(DecodeG729WithLibavcodec(tap.Payloads()), 8000);
        const double independent_db = Snr(decoded, kOurToneHz, 8000);
        std::printf("%s: libavcodec's decoder of the engine's stream %.1f dB\n", c.codec,
                    independent_db);
        EXPECT_GT(independent_db, c.floor_db);
    }
}

// G.711 keeps a tone some 35 dB above its noise; the speech codecs model a
// voice, not a sine, and keep some 25 to 30 dB.
INSTANTIATE_TEST_SUITE_P(
    Codecs, CodecCallPerCodec,
    ::testing::Values(CodecCase{"PCMU", 0, "PCMU", 0, "", false, 25},
                      CodecCase{"PCMA", 8, "PCMA", 0, "", false, 25},
                      CodecCase{"G729", 18, "G729 PCMU", 0, "annexb=no", false, 15},
                      CodecCase{"G729", 18, "G729 PCMU", 1, "annexb=yes", true, 15},
                      CodecCase{"G723", 4, "G723 PCMU", 0, "annexa=no", false, 15},
                      // A far end that asked for 20 ms frames is sent 30 ms ones.
                      CodecCase{"iLBC", 102, "iLBC PCMU", 0, "mode=30", false, 15},
                      CodecCase{"iLBC", 102, "iLBC PCMU", 0, "mode=20", false, 15}));

// Three calls in one conference: each far end hears the two others and the
// microphone, never itself.
TEST_F(CodecCallTest, ConferenceOfThreeHearsTheOthersNotItself) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    std::vector<std::unique_ptr<FarEnd>> ends;
    ends.push_back(std::make_unique<FarEnd>(dir.path(), "a", 1000));
    ends.push_back(std::make_unique<FarEnd>(dir.path(), "b", 1300));
    ends.push_back(std::make_unique<FarEnd>(dir.path(), "c", 1700));
    const char* numbers[] = {"1002", "1003", "1004"};
    std::vector<int> ids;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const int id = CallAndAnswer(*ends[i], numbers[i], "PCMU", 0, "", false);
        ASSERT_GT(id, 0);
        ASSERT_EQ(Engine::Get().AddToConference(id, 1), 0);
        ids.push_back(id);
    }
    RunAndEnd(ids, 2500ms);
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const auto heard = Steady(ends[i]->Heard(), 16000);
        ASSERT_FALSE(heard.empty());
        const double total = voicekit::testing::MeanPower(heard.data(), heard.size());
        // TonePower of a lone sine is half its mean power: this is 1 for it.
        auto share = [&](double hz) {
            return 2 * voicekit::testing::TonePower(heard.data(), heard.size(), hz, 16000) / total;
        };
        for (std::size_t j = 0; j < ends.size(); ++j) {
            if (j == i) {
                EXPECT_LT(share(ends[j]->tone), 0.01) << "far end " << i << " hears itself";
            } else {
                EXPECT_GT(share(ends[j]->tone), 0.2) << "far end " << i << " misses " << j;
            }
        }
        EXPECT_GT(share(kOurToneHz), 0.2) << "far end " << i << " misses the microphone";
    }
}

// Out of the conference again, a call hears only the microphone.
TEST_F(CodecCallTest, CallTakenOutOfTheConferenceHearsOnlyTheMicrophone) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    FarEnd a(dir.path(), "a", 1000);
    FarEnd b(dir.path(), "b", 1300);
    const int first = CallAndAnswer(a, "1002", "PCMU", 0, "", false);
    const int second = CallAndAnswer(b, "1003", "PCMU", 0, "", false);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    ASSERT_EQ(Engine::Get().AddToConference(first, 1), 0);
    ASSERT_EQ(Engine::Get().AddToConference(second, 1), 0);
    ASSERT_EQ(Engine::Get().AddToConference(second, 0), 0);
    EXPECT_EQ(Engine::Get().AddToConference(second + 4096, 1), VRX_ERR_INVALID_CALL_ID);
    RunAndEnd({first, second}, 2000ms);
    const auto heard = Steady(a.Heard(), 16000);
    ASSERT_FALSE(heard.empty());
    const double total = voicekit::testing::MeanPower(heard.data(), heard.size());
    EXPECT_LT(2 * voicekit::testing::TonePower(heard.data(), heard.size(), 1300, 16000) / total,
              0.01);
    EXPECT_GT(
        2 * voicekit::testing::TonePower(heard.data(), heard.size(), kOurToneHz, 16000) / total,
        0.9);
}

TEST_F(CodecCallTest, VolumesAndScalesTakeTheirRangesClamped) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    FarEnd far(dir.path(), "far", 1000);
    const int id = CallAndAnswer(far, "1002", "PCMU", 0, "", false);
    ASSERT_GT(id, 0);
    struct VolumeCase {
        int set;
        int reads;
    };
    for (const VolumeCase& c :
         {VolumeCase{-5, 0}, VolumeCase{0, 0}, VolumeCase{100, 100}, VolumeCase{255, 255},
          VolumeCase{256, 255}, VolumeCase{9999, 255}}) {
        EXPECT_EQ(Engine::Get().SetSpeakerVolume(c.set), 0) << c.set;
        EXPECT_EQ(Engine::Get().GetSpeakerVolume(), c.reads) << c.set;
        EXPECT_EQ(Engine::Get().SetMicVolume(c.set), 0) << c.set;
        EXPECT_EQ(Engine::Get().GetMicVolume(), c.reads) << c.set;
    }
    struct ScaleCase {
        float set;
        float reads;
    };
    for (const ScaleCase& c : {ScaleCase{-1.0f, 0.0f}, ScaleCase{0.0f, 0.0f}, ScaleCase{0.5f, 0.5f},
                               ScaleCase{10.0f, 10.0f}, ScaleCase{25.0f, 10.0f}}) {
        EXPECT_EQ(Engine::Get().SetOutputVolumeScale(id, c.set), 0) << c.set;
        float scale = -2;
        EXPECT_EQ(Engine::Get().GetOutputVolumeScale(id, &scale), 0) << c.set;
        EXPECT_FLOAT_EQ(scale, c.reads) << c.set;
    }
    float scale = 0;
    EXPECT_EQ(Engine::Get().GetOutputVolumeScale(id + 4096, &scale), VRX_ERR_INVALID_CALL_ID);
    EXPECT_FLOAT_EQ(scale, -1.0f);
    EXPECT_EQ(Engine::Get().GetOutputVolumeScale(id, nullptr), VRX_GIPSVE_ERROR);
    EXPECT_EQ(Engine::Get().GetRtcpStatistics(id, nullptr), VRX_GIPSVE_ERROR);
    RunAndEnd({id}, 100ms);
    // The kit is gone: volumes and levels answer -1, as the other kit queries.
    EXPECT_EQ(Engine::Get().GetSpeakerVolume(), VRX_GIPSVE_ERROR);
    EXPECT_EQ(Engine::Get().SetMicVolume(10), VRX_GIPSVE_ERROR);
    EXPECT_EQ(Engine::Get().GetInputLevel(), VRX_GIPSVE_ERROR);
    EXPECT_EQ(Engine::Get().GetOutputLevel(0), VRX_GIPSVE_ERROR);
    EXPECT_EQ(Engine::Get().GetOutputLevel(id), VRX_ERR_NOT_INITIALIZED);
}

// The gains act on the sound: the loudspeaker gets the far end's tone at
// speaker volume times output scale, the far end the microphone at the
// microphone volume.
TEST_F(CodecCallTest, GainsActOnWhatIsHeardAndSent) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    FarEnd far(dir.path(), "far", 1000);
    const int id = CallAndAnswer(far, "1002", "PCMU", 0, "", false);
    ASSERT_GT(id, 0);
    ASSERT_EQ(Engine::Get().SetSpeakerVolume(128), 0);  // about a half
    ASSERT_EQ(Engine::Get().SetOutputVolumeScale(id, 0.5f), 0);
    ASSERT_EQ(Engine::Get().SetMicVolume(51), 0);  // a fifth
    const auto here = Steady(RunAndEnd({id}, 2000ms), 16000);
    const auto there = Steady(far.Heard(), 16000);
    ASSERT_FALSE(here.empty());
    ASSERT_FALSE(there.empty());
    auto amplitude = [](const std::vector<std::int16_t>& samples) {
        return std::sqrt(2 * voicekit::testing::MeanPower(samples.data(), samples.size()));
    };
    EXPECT_NEAR(amplitude(here), 8000 * 0.5 * 128 / 255, 300);
    EXPECT_NEAR(amplitude(there), 0.3 * 32767 * 51 / 255, 300);
}

// Levels are read from another thread all through a call and the engine's
// end, without the engine lock.
TEST_F(CodecCallTest, LevelsReadFromAnotherThreadFollowTheSound) {
    SetText(VRX_PARAM_CODEC_PREFERENCES, "PCMU");
    FarEnd far(dir.path(), "far", 1000);
    const int id = CallAndAnswer(far, "1002", "PCMU", 0, "", false);
    ASSERT_GT(id, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> highest_input{-1};
    std::atomic<int> highest_output{-1};
    std::atomic<int> out_of_range{0};
    std::thread reader([&] {
        while (!stop) {
            const int input = Engine::Get().GetInputLevel();
            const int output = Engine::Get().GetOutputLevel(id);
            const int mixed = Engine::Get().GetOutputLevel(0);
            for (int level : {input, output, mixed}) {
                if (level > 9 ||
                    (level < 0 && level != VRX_GIPSVE_ERROR && level != VRX_ERR_NOT_INITIALIZED &&
                     level != VRX_ERR_INVALID_CALL_ID)) {
                    ++out_of_range;
                }
            }
            highest_input = std::max(highest_input.load(), input);
            highest_output = std::max(highest_output.load(), output);
        }
    });
    RunAndEnd({id}, 1500ms);
    stop = true;
    reader.join();
    EXPECT_EQ(out_of_range, 0);
    // The microphone's tone peaks at -10.5 dBFS, the far end's at -12.3:
    // both level 7 on the 5 dB steps.
    EXPECT_EQ(highest_input, 7);
    EXPECT_EQ(highest_output, 7);
}

}  // namespace
}  // namespace telvane
