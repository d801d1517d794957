// The main road end to end: the real program and engine place calls through
// the service stub and Kamailio to a baresip far end, driven by keyboard and
// mouse under Xvfb. Screenshots of every state land in the artefact folder.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <thread>

#include "desktop_tools.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/wav.h"
#include "program_fixture.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kQuitQuestionTitle[] = "Varnistrale";
constexpr char kCallingBoxTitle[] = "Calling";
constexpr char kSoundNoticeTitle[] = "Sound device";
constexpr char kRealm[] = "Varnistrale";
constexpr char kServer[] = "Varnistrale Test Service";

// Where the default skin's full main window has its controls.
using desktop::Point;
constexpr Point kPadZero{160, 506};
constexpr Point kPadTwo{160, 344};
constexpr Point kDialButton{128, 568};
constexpr Point kRecentNumbersArrow{274, 129};

// Screen areas of two call values while the main window sits where it
// first opens (centred on the 1280x800 display).
constexpr char kDurationValue[] = "90x18+670+309";
constexpr char kRateValue[] = "90x18+670+261";

peers::KamailioOptions ProxyOptions() {
    peers::KamailioOptions options;
    options.realm = kRealm;
    options.server = kServer;
    options.users = {{"1001", "1234"}, {"11002", "far-end"}};
    return options;
}

}  // namespace

// Peers are declared so that the far end goes first and Kamailio last.
class CallsTest : public ProgramFixture {
  protected:
    CallsTest() : ProgramFixture("calls_gui") {
        // The machines the tests run on have no sound card: the kit is
        // told so and takes its null device, the program finds none.
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);
    }

    // The program's one notice that calls go without sound; dismissed.
    static void DismissSoundNotice() {
        const std::string notice = desktop::WaitForWindow(kSoundNoticeTitle, 10s);
        ASSERT_FALSE(notice.empty()) << "no sound device here: the first call tells so";
        desktop::Keys(notice, "Return");
        EXPECT_TRUE(desktop::WaitForWindowGone(kSoundNoticeTitle, 5s));
    }

    static peers::ServiceStubOptions StubOptions(const std::string& upstream) {
        peers::ServiceStubOptions options = DemoService();
        options.upstream = upstream;
        options.rate.time_left = "600";
        return options;
    }

    static peers::BaresipOptions FarEndOptions(const std::string& registrar,
                                               const fs::path& audio) {
        peers::BaresipOptions options;
        options.user = "11002";  // the number with the country code the program adds
        options.password = "far-end";
        options.registrar = registrar;
        options.answer_mode = "manual";  // rings until the test answers or refuses
        peers::WriteToneWav(audio, 440, 30);
        options.audio_in = audio;
        return options;
    }

    void WriteCallSettings(const std::string& more = "") const {
        PointAt(m_stub, "EnableTrace=1\n[Settings]\nShowCallLength=1\nSaveCallHistory=1\n" + more);
    }

    // The call records file of the account, wherever the data folder keeps it.
    std::string CallRecords() const {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_home.path() / "data", error))
            if (entry.path().filename() == "cdr_list.xml") return peers::ReadFile(entry.path());
        return {};
    }

    peers::Kamailio m_proxy{ProxyOptions()};
    peers::ServiceStub m_stub{StubOptions(m_proxy.hostport())};
    peers::Baresip m_far{FarEndOptions(m_proxy.hostport(), m_home.path() / "far.wav")};
};

TEST_F(CallsTest, DialTalkHangUpAndTheFailedCalls) {
    WriteCallSettings();
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program);
    ASSERT_FALSE(main.empty()) << program.Log();
    desktop::Screenshot("call_0_main");

    // "10" from the keyboard, "02" from the dial pad.
    desktop::Type(main, "10");
    desktop::Click(main, kPadZero.x, kPadZero.y);
    desktop::Click(main, kPadTwo.x, kPadTwo.y);
    desktop::Screenshot("call_1_number");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    DismissSoundNotice();

    ASSERT_TRUE(m_far.WaitEvent("CALL_INCOMING", 15s)) << TraceText() << program.Log();
    EXPECT_NE(TraceText().find("Calling \"11002\""), std::string::npos) << TraceText();
    EXPECT_TRUE(TraceShows("(VRX_CALL_STAT_RINGING)")) << TraceText();
    desktop::Screenshot("call_2_ringing");

    m_far.Accept();
    EXPECT_TRUE(TraceShows("(VRX_CALL_STAT_ANSWERED)")) << TraceText();
    EXPECT_NE(TraceText().find("Rate info(call_id="), std::string::npos);
    // The duration runs on screen, not only in the label's text.
    desktop::Screenshot("call_3_connected");
    std::this_thread::sleep_for(1600ms);
    desktop::Screenshot("call_3_connected_later");
    EXPECT_GT(desktop::Difference("call_3_connected", "call_3_connected_later", kDurationValue), 0);
    EXPECT_EQ(desktop::Difference("call_3_connected", "call_3_connected_later", kRateValue), 0);

    // Quitting with the call up asks; declining keeps the call.
    desktop::Keys(main, "alt+a x");
    const std::string question = desktop::WaitForWindow(kQuitQuestionTitle, 5s);
    EXPECT_FALSE(question.empty());
    desktop::Screenshot("call_4_quit_question");
    if (!question.empty()) desktop::Keys(question, "Escape");
    EXPECT_TRUE(desktop::WaitForWindowGone(kQuitQuestionTitle, 5s));
    EXPECT_FALSE(m_far.WaitEvent("CALL_CLOSED", 1s)) << "the declined quit kept the call";
    EXPECT_TRUE(program.Running());

    desktop::Click(main, kDialButton.x, kDialButton.y);  // the end button now
    EXPECT_TRUE(m_far.WaitEvent("CALL_CLOSED", 10s));
    // Voice reached the far end for the length of the call (silence: the
    // program has no sound device here).
    std::size_t received = 0;
    for (const auto& file : m_far.Recordings())
        if (file.string().find("-dec.wav") != std::string::npos)
            if (auto wav = peers::ReadWav(file)) received = wav->samples.size();
    EXPECT_GT(received, 8000u * 2) << "samples the far end got";
    EXPECT_TRUE(TraceShows("(VRX_CALL_STAT_ENDED)")) << TraceText();
    EXPECT_TRUE(TraceShows("Call Detail(type=0)")) << TraceText();
    desktop::Screenshot("call_5_ended");
    desktop::Click(main, kRecentNumbersArrow.x, kRecentNumbersArrow.y);
    desktop::Screenshot("call_5_recent_numbers");
    desktop::Keys(main, "Escape");

    // The far end refuses the next call: the call ends busy, from its code.
    // The box was emptied by the call.
    desktop::Type(main, "1002");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    ASSERT_TRUE(m_far.WaitEvent("CALL_INCOMING", 15s)) << TraceText();
    m_far.Hangup();
    EXPECT_TRUE(TraceShows("status=10(VRX_CALL_STAT_ENDED), sip_code=486")) << TraceText();
    const std::string busy = desktop::WaitForWindow(kCallingBoxTitle, 5s);
    EXPECT_FALSE(busy.empty());
    desktop::Screenshot("call_6_busy");
    if (!busy.empty()) desktop::Keys(busy, "Return");

    // A number nobody has: the proxy knows no such user.
    desktop::Type(main, "1999");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    EXPECT_TRUE(TraceShows("sip_code=404")) << TraceText();
    const std::string failed = desktop::WaitForWindow(kCallingBoxTitle, 5s);
    EXPECT_FALSE(failed.empty());
    desktop::Screenshot("call_7_failed");
    if (!failed.empty()) desktop::Keys(failed, "Return");

    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    EXPECT_NE(Settings().find("RecentNumber1="), std::string::npos) << Settings();
    EXPECT_NE(Settings().find("1002"), std::string::npos) << "a recent number\n" << Settings();
    const std::string records = CallRecords();
    EXPECT_NE(records.find("<tel_number value=\"11002\"/>"), std::string::npos) << records;
}

// Without a sound device the first call says so, once, naming the chosen
// device that is not there and that the computer has no recording device at
// all; the calls go ahead in silence.
TEST_F(CallsTest, MissingSoundDeviceIsToldOnceAndTheCallsGoAhead) {
    unsetenv("VOICEKIT_AUDIO_DEVICE");  // the kit looks for a real device as well
    WriteCallSettings("[Audio]\nPlaybackDev=USB Headset\n");
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program);
    ASSERT_FALSE(main.empty()) << program.Log();

    desktop::Type(main, "1002");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    const std::string notice = desktop::WaitForWindow(kSoundNoticeTitle, 10s);
    ASSERT_FALSE(notice.empty()) << TraceText();
    desktop::Screenshot("call_no_sound_device");
    desktop::Keys(notice, "Return");
    ASSERT_TRUE(m_far.WaitEvent("CALL_INCOMING", 15s)) << TraceText();
    // The trace holds back the end of its last line (up to one cipher
    // block) until more is written: read once the call has gone on.
    EXPECT_TRUE(
        TraceShows("no sound device: playback: \"USB Headset\", recording: none on this "
                   "computer"))
        << TraceText();
    m_far.Accept();
    EXPECT_TRUE(TraceShows("(VRX_CALL_STAT_ANSWERED)")) << TraceText();
    desktop::Click(main, kDialButton.x, kDialButton.y);
    EXPECT_TRUE(m_far.WaitEvent("CALL_CLOSED", 10s));

    desktop::Type(main, "1002");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    ASSERT_TRUE(m_far.WaitEvent("CALL_INCOMING", 15s)) << TraceText();
    EXPECT_TRUE(desktop::WaitForWindow(kSoundNoticeTitle, 500ms).empty()) << "told once";
    m_far.Hangup();
    const std::string busy = desktop::WaitForWindow(kCallingBoxTitle, 10s);
    EXPECT_FALSE(busy.empty()) << TraceText();
    if (!busy.empty()) desktop::Keys(busy, "Return");
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
}

// A call's record used to be written only at logout and quit: a crash, a
// power cut or a kill lost every call since the login. It is in the file as
// soon as the service has reported it, and the file reads back whole.
TEST_F(CallsTest, ACallsRecordOutlivesAKilledProgram) {
    WriteCallSettings();
    peers::ChildProcess program;
    const std::string main = StartAndLogIn(program);
    ASSERT_FALSE(main.empty()) << program.Log();
    const std::string before = CallRecords();

    desktop::Type(main, "1002");
    desktop::Click(main, kDialButton.x, kDialButton.y);
    DismissSoundNotice();
    ASSERT_TRUE(m_far.WaitEvent("CALL_INCOMING", 15s)) << TraceText() << program.Log();
    m_far.Accept();
    EXPECT_TRUE(TraceShows("(VRX_CALL_STAT_ANSWERED)")) << TraceText();
    desktop::Click(main, kDialButton.x, kDialButton.y);
    EXPECT_TRUE(m_far.WaitEvent("CALL_CLOSED", 10s));
    ASSERT_TRUE(TraceShows("Call Detail(type=0)")) << TraceText();

    const auto recorded = [&] {
        return CallRecords().find("<tel_number value=\"11002\"/>") != std::string::npos;
    };
    EXPECT_TRUE(WaitFor(recorded, 10s)) << "before the kill:\n" << CallRecords();
    ASSERT_EQ(kill(program.pid(), SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return !program.Running(); }, 10s));
    const std::string records = CallRecords();
    EXPECT_TRUE(recorded()) << "after the kill:\n" << records;
    EXPECT_NE(records, before);
    EXPECT_EQ(records.substr(records.size() - std::min<std::size_t>(records.size(), 8)),
              "</list>\n");

    // The next start reads it as its own and keeps it.
    const std::string again = StartAndLogIn(program);
    ASSERT_FALSE(again.empty()) << program.Log();
    EXPECT_TRUE(ExitedWith(program.Stop(10s), 0));
    EXPECT_TRUE(recorded()) << CallRecords();
}
