#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "../media/fake_kit.h"
#include "core/engine.h"

namespace telvane {
namespace {

using namespace std::chrono_literals;

// The engine's kit: no codecs of its own, the media fake's channels.
class MediaOnlyKit : public VoiceKit {
  public:
    explicit MediaOnlyKit(media::FakeKit& media) : m_media(media) {}
    int Init() override { return 0; }
    int Terminate() override { return 0; }
    int MaxChannels() override { return 4; }
    int SetDtmfFeedback(bool) override { return 0; }
    int NumOfCodecs() override { return 0; }
    int GetCodec(int, KitCodec&) override { return -1; }
    int SetEcStatus(bool, int) override { return 0; }
    int GetEcStatus(bool&, int&) override { return 0; }
    int SetAgcStatus(bool) override { return 0; }
    int GetAgcStatus(bool&) override { return 0; }
    int LastError() override { return 0; }
    media::KitInterfaces MediaInterfaces() const override { return m_media.Interfaces(); }

  private:
    media::FakeKit& m_media;
};

class TouchTonesEngineTest : public ::testing::Test {
  protected:
    static inline media::FakeKit* media_kit = nullptr;
    static inline int finished_events = 0;
    VrxCallListener listener{};
    media::FakeKit kit;

    void SetUp() override {
        media_kit = &kit;
        KitFactory() = [] { return std::unique_ptr<VoiceKit>(new MediaOnlyKit(*media_kit)); };
        finished_events = 0;
        listener.OnCallDetail = [](void*, int code, const void*) {
            if (code == VRX_DETAIL_TOUCH_TONES_FINISHED) ++finished_events;
        };
        Engine::Get().AddListener(&listener);
        int zero = 0;
        Engine::Get().SetConfig(VRX_PARAM_SIP_PORT_MIN, &zero, 4);
        ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    }
    void TearDown() override {
        Engine::Get().Terminate();
        Engine::Get().RemoveListener(&listener);
        KitFactory() = [] { return std::unique_ptr<VoiceKit>(); };
    }
    // The kit's audio thread: reads 10 ms frames of what plays locally.
    static bool ReadFrame() {
        Engine& engine = Engine::Get();
        std::lock_guard guard(engine.lock());
        if (!media_kit->local_stream) return false;
        std::int16_t frame[160];
        media_kit->local_stream->Read(frame, sizeof frame);
        return true;
    }
    static bool WaitFinished() {
        for (int i = 0; i < 200 && finished_events == 0; ++i) {
            Engine::Get().ProcessEvents();
            std::this_thread::sleep_for(10ms);
        }
        return finished_events == 1;
    }
};

TEST_F(TouchTonesEngineTest, KeysPlayThenTheEngineReportsTheEnd) {
    EXPECT_EQ(Engine::Get().PlayTouchTones("x1y#"), 0);
    int frames = 0;
    while (ReadFrame() && frames < 100) {
        ++frames;
        std::this_thread::sleep_for(10ms);  // paced as the audio device is
    }
    EXPECT_GE(frames, 31) << "two keys of 150 ms and the silent read that ends them";
    EXPECT_LT(frames, 100);
    EXPECT_TRUE(WaitFinished());
    EXPECT_EQ(kit.journal.front(), "CreateChannel()");
    EXPECT_EQ(kit.journal.back(), "DeleteChannel(0)");
}

TEST_F(TouchTonesEngineTest, StopEndsPlayingAndReportsOnce) {
    EXPECT_EQ(Engine::Get().StopPlayingTouchTones(), 0);
    EXPECT_EQ(Engine::Get().PlayTouchTones("123456"), 0);
    ASSERT_TRUE(ReadFrame());
    EXPECT_EQ(Engine::Get().StopPlayingTouchTones(), 0);
    EXPECT_FALSE(ReadFrame());
    EXPECT_TRUE(WaitFinished());
    EXPECT_EQ(Engine::Get().PlayTouchTones("no keys"), 0);
    EXPECT_EQ(kit.journal.back(), "DeleteChannel(0)");
}

// The finished record carries its one word, 0: a listener that reads it
// reads that word and not the record queued behind it.
TEST_F(TouchTonesEngineTest, FinishedRecordCarriesItsWordAheadOfTheNextRecord) {
    static std::vector<std::pair<int, std::int32_t>> details;
    details.clear();
    listener.OnCallDetail = [](void*, int code, const void* block) {
        std::int32_t word = -1;
        if (code == VRX_DETAIL_TOUCH_TONES_FINISHED) std::memcpy(&word, block, sizeof word);
        details.emplace_back(code, word);
    };
    Engine::Get().Terminate();
    ASSERT_EQ(Engine::Get().Init([] {}), 0);  // queued until ProcessEvents
    EXPECT_EQ(Engine::Get().PlayTouchTones("1"), 0);
    EXPECT_EQ(Engine::Get().StopPlayingTouchTones(), 0);
    // A call its proxy callback refuses at once queues its status 10 next.
    int id = 0;
    const VrxProxyCallback refuse = [](int, int, const char*, int, const char*, const char*, char*,
                                       int, int*, int*, void*, int*) { return 0; };
    Engine::Get().Call(&id, "1002", refuse, nullptr, "1001", nullptr, nullptr, nullptr);
    Engine::Get().ProcessEvents();
    ASSERT_GE(details.size(), 2u);
    EXPECT_EQ(details.front(), std::make_pair(int{VRX_DETAIL_TOUCH_TONES_FINISHED}, 0));
    EXPECT_EQ(details[1].first, VRX_DETAIL_CALL_STATUS);
}

}  // namespace
}  // namespace telvane
