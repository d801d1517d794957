// The engine adapter over the real engine library, headless in a console
// event loop, against the service stub, Kamailio and baresip on loopback.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/gui_signals.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/net.h"
#include "peers/service_stub.h"
#include "settings/setting_schema.h"
#include "settings/settings_store.h"
#include "temp_home.h"
#include "trace/log_directory.h"

namespace {

using namespace std::chrono_literals;

// The program's realm and server checks compare against its own name.
constexpr char kRealm[] = "Varnistrale";
// Every stub and Kamailio instance below gets this server name and kRealm, so whichever peer a
// test starts presents the same pair.
constexpr char kServer[] = "Varnistrale Test Service";

// One console application for the whole program, as the real program has.
class ConsoleApp : public ::testing::Environment {
  public:
    void SetUp() override {
        // The last argument 1 overwrites any value already in the environment. It is set once,
        // before any test starts the engine.
        setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);  // no sound hardware here
        // Pump calls wxAppConsole::GetInstance() on every pass, so the instance has to exist
        // before the first test runs. Setting it before wxInitializer gives the toolkit this
        // object as its application.
        wxAppConsole::SetInstance(new wxAppConsole);
        m_toolkit = std::make_unique<wxInitializer>();
        // A failed ASSERT here only returns from this SetUp; the toolkit is then not usable by any
        // test.
        ASSERT_TRUE(m_toolkit->IsOk());
    }
    // Resetting the initializer shuts the toolkit down once, after the last test.
    void TearDown() override { m_toolkit.reset(); }

  private:
    std::unique_ptr<wxInitializer> m_toolkit;
};

// Registration happens during static initialisation, before main runs the tests; GoogleTest owns
// the environment from here on. The pointer is kept only so the call has somewhere to go.
const auto* const g_console_app = ::testing::AddGlobalTestEnvironment(new ConsoleApp);

// The balance is in hundredths: the tests expect 2500 to be reported as "25.00" and 2495 as
// "24.95". The pin "1234" is the one QueryBalance and LogIn send.
peers::StubAccount Account(long balance) {
    peers::StubAccount account;
    account.pin = "1234";
    account.balance = balance;
    account.caller_name = "Demo User";
    account.caller_id = "1001";
    return account;
}

// Only account 1001 exists, with 2500. An empty failure means the stub answers normally, while
// "503" makes it refuse. An empty upstream leaves nothing behind the stub; FarEndBehindService
// passes Kamailio's hostport here.
peers::ServiceStubOptions StubOptions(const std::string& failure = "",
                                      const std::string& upstream = "") {
    peers::ServiceStubOptions options;
    options.realm = kRealm;
    options.server = kServer;
    options.accounts["1001"] = Account(2500);
    options.failure = failure;
    options.upstream = upstream;
    return options;
}

// Kamailio with the service stub in front of it and baresip as 1002 behind
// it: the world a placed call goes through.
struct FarEndBehindService {
    // Both users are known here; 1002's password has to match the one far registers with.
    peers::Kamailio kamailio{{.realm = kRealm,
                              .server = kServer,
                              .users = {{"1001", "1234"}, {"1002", "far-end-secret"}}}};
    // Members are built in declaration order, so kamailio already has its hostport when the stub
    // and far read it. They are destroyed in reverse: far, then stub, then kamailio.
    peers::ServiceStub stub{StubOptions("", kamailio.hostport())};
    // far registers with Kamailio directly, not through the stub. Its tone runs 30 seconds, longer
    // than any call a test holds.
    peers::Baresip far{{.user = "1002",
                        .password = "far-end-secret",
                        .registrar = kamailio.hostport(),
                        .tone_hz = 440,
                        .audio_seconds = 30}};
};

class AdapterOnPeers : public ::testing::Test {
  protected:
    void SetUp() override {
        // The settings file lives in the per-test temporary home, so nothing leaks between tests.
        CreateSettingsConfig("Test Phone", "Test Vendor", m_home.Files());
        // Init gets this fixture's own copy of the definition table; m_table is a member so it
        // lives as long as the test.
        ASSERT_TRUE(g_settings.Init(m_table.data()));
        g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, true);
        g_settings.SetBool(SID_SHOW_CURRENCY, false);
        // Login does not register by default; LoginRegistersThroughTheServiceAndLogoutUnregisters
        // turns this on before Start.
        g_settings.SetBool(SID_LOGIN_REGISTER, false);
        g_settings.SetString(SID_INTERNATIONAL_CALL_PREFIX, "011", true);
        // The hub signals are connected here, before any test calls Start, so no early signal is
        // missed.
        NewHandler();
        Listen();
    }
    void TearDown() override {
        // m_started is false after Stop, so a handler a test already terminated is not terminated
        // twice.
        if (m_started) GetVoipHandler().Terminate();
        // The predicate is never true, so this drains the event queue for the full 50ms. Events
        // queued during termination are then delivered before the handler is deleted.
        Pump([] { return false; }, 50ms);
        // Teardown runs in the reverse order of SetUp: handler, hub, strings, then settings.
        DeleteVoipHandler();
        DeleteGuiSignals();
        DeleteStringResource();
        g_settings.Reset();
        DestroySettingsConfig();
    }

    static void NewHandler() {
        // The lookup answers three keys and gives an empty string for every other key.
        SetVoipHandler(std::make_unique<spVoipHandler>([](const wxString& key) {
            if (key == "ENGINE_DLL_NAME") return wxString(REAL_ENGINE_PATH);
            if (key == "USER_AGENT") return wxString("Test Agent");
            // The test service speaks plain SIP, as the demo brand says.
            if (key == "CHAOS_SETTING") return wxString("0");
            return wxString();
        }));
    }

    void Start() {
        // An ASSERT inside a helper returns only from the helper. Callers that must stop on
        // failure check HasFatalFailure, as the call tests do after LogIn.
        ASSERT_TRUE(GetVoipHandler().Init());
        m_started = true;
    }
    void Stop() {
        // Stop uses EXPECT, so a failed Terminate is reported but the loop in
        // RefusedLoginGivesTheFailureWithItsCode still goes on to its next case.
        EXPECT_TRUE(GetVoipHandler().Terminate());
        m_started = false;
    }

    // Primary and backup proxy; an empty host leaves that one disabled.
    static void PointAt(const std::string& primary_ip, long primary_port,
                        const std::string& backup_ip = "", long backup_port = 0) {
        // Each enable flag follows from whether the host is empty; the port is written either way.
        g_settings.SetBool(SID_ENABLE_DEFAULT_SIP_PROXY, !primary_ip.empty());
        g_settings.SetString(SID_SIP_PROXY, primary_ip, true);
        g_settings.SetInt(SID_SIP_PROXY_PORT, primary_port);
        g_settings.SetBool(SID_ENABLE_BACKUP_SIP_PROXY, !backup_ip.empty());
        g_settings.SetString(SID_SIP_PROXY2, backup_ip, true);
        g_settings.SetInt(SID_SIP_PROXY2_PORT, backup_port);
    }

    // Records what the hub says, one line a signal.
    void Listen() {
        spGuiSignals& hub = GetGuiSignals();
        // Lines are appended in delivery order, e.g. "balance 2500 25.00" or "call 3 status 5
        // 200". Tests match whole lines, so these formats are part of every expectation.
        hub.m_sig_balance_query_started.connect([this] { m_heard.push_back("started"); });
        hub.m_sig_login_succeeded.connect([this] { m_heard.push_back("login succeeded"); });
        hub.m_sig_logged_in.connect([this] { m_heard.push_back("logged in"); });
        hub.m_sig_balance.connect([this](int balance, const wxString& text) {
            m_heard.push_back("balance " + std::to_string(balance) + " " + text.utf8_string());
        });
        hub.m_sig_balance_query_failed.connect([this](int code, const wxString& reason) {
            m_heard.push_back("failed " + std::to_string(code) + " " + reason.utf8_string());
        });
        hub.m_sig_call_status.connect([this](int call_id, int status, int sip_code, const wxString&,
                                             int, const wxString&, const wxString&) {
            // Statuses are kept apart as plain numbers, for WaitStatus and for the front/back
            // checks on the sequence.
            m_statuses.push_back(status);
            m_heard.push_back("call " + std::to_string(call_id) + " status " +
                              std::to_string(status) + " " + std::to_string(sip_code));
        });
        hub.m_sig_registration_status.connect(
            [this](const wxString& account, int status, int sip_code, const wxString&) {
                m_heard.push_back("registration " + account.utf8_string() + " " +
                                  std::to_string(status) + " " + std::to_string(sip_code));
            });
        hub.m_sig_call_detail_current.connect(
            [this](int duration) { m_heard.push_back("detail " + std::to_string(duration)); });
        hub.m_sig_rate_info.connect([this](int call_id, double, const wxString& rate, int,
                                           const wxString& country, const wxString&) {
            m_heard.push_back("rate " + std::to_string(call_id) + " " + rate.utf8_string() + " " +
                              country.utf8_string());
        });
    }

    // Runs the event loop's queue until `done` or the time is up.
    static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
        // steady_clock keeps the deadline unaffected by changes to the wall clock.
        const auto end = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            // Queued events are delivered on this thread, so the hub's handlers above run here.
            // The predicate is checked after each drain: even a zero timeout gets one full pass.
            wxAppConsole::GetInstance()->ProcessPendingEvents();
            if (done()) return true;
            if (std::chrono::steady_clock::now() >= end) return false;
            std::this_thread::sleep_for(5ms);
        }
    }
    bool Heard(const std::string& line) const {
        // An exact match against every line heard so far; it does not wait or pump.
        for (const std::string& heard : m_heard)
            if (heard == line) return true;
        return false;
    }
    bool WaitHeard(const std::string& line, std::chrono::milliseconds timeout = 5s) {
        return Pump([&] { return Heard(line); }, timeout);
    }
    bool WaitStatus(int status, std::chrono::milliseconds timeout = 5s) {
        return Pump(
            [&] {
                // A status counts if it was seen at any point, not only as the latest one.
                for (int seen : m_statuses)
                    if (seen == status) return true;
                return false;
            },
            timeout);
    }
    // Used only in failure messages, one heard line per text line.
    std::string HeardText() const {
        std::string text;
        for (const std::string& line : m_heard) text += line + "\n";
        return text;
    }

    // Started against the service and logged in as 1001.
    void LogIn(const FarEndBehindService& world) {
        PointAt(world.stub.ip(), world.stub.port());
        Start();
        QueryBalance("1234");
        ASSERT_TRUE(WaitHeard("login succeeded")) << HeardText();
        // The login window would mark the handler logged in after a successful query; tests that
        // place calls need that state.
        GetVoipHandler().SetLoggedIn(true);
    }

    // A balance query as the login window sends it.
    void QueryBalance(const char* pin) {
        // The account number and pin have to be set before QueryAccountBalance, which reads them.
        GetVoipHandler().SetAccountNumber("1001");
        GetVoipHandler().SetPassword(pin);
        GetVoipHandler().QueryAccountBalance();
    }

    static long LastKnownGoodProxy() {
        // Starting at -1 means the result stays -1 if GetInt does not write it.
        long index = -1;
        g_settings.GetInt(SID_LAST_KNOWN_GOOD_PROXY, index);
        return index;
    }

    TempHome m_home;
    std::array<spSettingDef, kSettingCount + 1> m_table = g_setting_defs;
    std::vector<std::string> m_heard;
    std::vector<int> m_statuses;
    bool m_started = false;
};

TEST_F(AdapterOnPeers, LoginByBalanceQueryGivesBalanceAndAccount) {
    peers::ServiceStub stub(StubOptions());
    PointAt(stub.ip(), stub.port());
    Start();
    QueryBalance("1234");
    // Checked without pumping: "started" is expected to be heard synchronously inside
    // QueryAccountBalance.
    ASSERT_TRUE(Heard("started")) << HeardText();
    ASSERT_TRUE(WaitHeard("login succeeded")) << HeardText() << stub.Events();
    EXPECT_TRUE(WaitHeard("balance 2500 25.00")) << HeardText();
    EXPECT_EQ(GetVoipHandler().GetUserName(), "1001");
    // -1 means no balance query is still outstanding once the balance has arrived.
    EXPECT_EQ(GetVoipHandler().GetBalanceQueryId(), -1);

    GetVoipHandler().SetLoggedIn(true);
    EXPECT_TRUE(Heard("logged in"));
    EXPECT_TRUE(GetVoipHandler().IsLoggedIn());
    // The query's end is no failure.
    Pump([] { return false; }, 200ms);
    // rfind(prefix, 0) is a prefix test, so no line heard during the query or the 200ms afterwards
    // may begin with "failed".
    for (const std::string& line : m_heard) EXPECT_EQ(line.rfind("failed", 0), std::string::npos);
}

TEST_F(AdapterOnPeers, RefusedLoginGivesTheFailureWithItsCode) {
    // A wrong pin gets 403 from a normal stub; the right pin against a stub set to "503" gets 503.
    struct Case {
        const char* pin;
        const char* failure;
        const char* expected;
    } cases[] = {{"9999", "", "failed 403 Forbidden"},
                 {"1234", "503", "failed 503 Service Unavailable"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Each case starts with an empty log and a fresh stub, and stops the handler at its end so
        // the next Start begins clean.
        m_heard.clear();
        peers::ServiceStub stub(StubOptions(c.failure));
        PointAt(stub.ip(), stub.port());
        Start();
        QueryBalance(c.pin);
        EXPECT_TRUE(WaitHeard(c.expected)) << HeardText() << stub.Events();
        EXPECT_FALSE(Heard("login succeeded"));
        EXPECT_EQ(GetVoipHandler().GetUserName(), "");
        EXPECT_EQ(GetVoipHandler().GetBalanceQueryId(), -1);
        Stop();
    }
}

TEST_F(AdapterOnPeers, DeadDefaultProxyMeansTheBackupIsUsedAndRemembered) {
    // The default proxy answers every request from the softphone with 503.
    peers::ServiceStub dead(StubOptions("503"));
    peers::ServiceStub backup(StubOptions());
    PointAt(dead.ip(), dead.port(), backup.ip(), backup.port());
    Start();
    QueryBalance("1234");
    ASSERT_TRUE(WaitHeard("login succeeded")) << HeardText() << dead.Events() << backup.Events();
    // Index 1 is the backup proxy; index 0 is the default.
    EXPECT_EQ(GetVoipHandler().GetCurrentProxyIndex(), 1);
    EXPECT_EQ(LastKnownGoodProxy(), 1);
    Stop();

    // A new start goes straight to the backup: the dead proxy hears nothing.
    dead.Events(/*clear=*/true);
    // A fresh handler, but the settings are kept, so SID_LAST_KNOWN_GOOD_PROXY carries over into
    // the new start.
    NewHandler();
    m_heard.clear();
    Start();
    // Checked before any query is sent: the choice comes from the stored setting alone.
    EXPECT_EQ(GetVoipHandler().GetCurrentProxyIndex(), 1);
    QueryBalance("1234");
    ASSERT_TRUE(WaitHeard("login succeeded")) << HeardText();
    // The dead proxy's log must not show a SUBSCRIBE from the second start.
    EXPECT_EQ(dead.Events().find("SUBSCRIBE"), std::string::npos) << dead.Events();
}

TEST_F(AdapterOnPeers, PlacedCallGivesItsStatusesThroughAnsweredAndEnded) {
    FarEndBehindService world;
    peers::ServiceStub& stub = world.stub;
    peers::Baresip& far = world.far;
    LogIn(world);
    // LogIn's ASSERT only returns from LogIn, so the test stops here itself.
    if (HasFatalFailure()) return;

    const int call_id = GetVoipHandler().Call("1002");
    ASSERT_GE(call_id, 0) << call_id;
    // A placed call takes the single call slot, numbered by its call id.
    EXPECT_EQ(GetVoipHandler().GetCallSlot(), call_id);
    // A placed call is up once the far end's 200 is in: the engine says answered.
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ANSWERED)) << HeardText() << stub.Events();
    EXPECT_EQ(m_statuses.front(), VRX_CALL_STAT_TRYING) << HeardText();
    EXPECT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s).has_value()) << far.Log();

    EXPECT_TRUE(GetVoipHandler().Hangup(call_id));
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ENDED)) << HeardText();
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s).has_value());
    EXPECT_EQ(GetVoipHandler().GetCallSlot(), -1);
    EXPECT_EQ(GetVoipHandler().GetActiveCallCount(), 0);
    EXPECT_EQ(m_statuses.back(), VRX_CALL_STAT_ENDED);
    // The rate line is looked up in what was already heard, without waiting.
    EXPECT_TRUE(Heard("rate " + std::to_string(call_id) + " USD 0.05 United States"))
        << HeardText();
    // The service's record of the finished call: its first minute is charged.
    EXPECT_TRUE(WaitHeard("balance 2495 24.95")) << HeardText();
    // The call detail has to come after everything else heard, as the last line.
    EXPECT_TRUE(Pump([&] { return m_heard.back().rfind("detail ", 0) == 0; })) << HeardText();
}

// The trace folder's capture as the program runs it: started for the next
// call, and once that call has ended, kept under the call's number.
TEST_F(AdapterOnPeers, CaptureOfACallIsKeptUnderTheCallsNumber) {
    namespace fs = std::filesystem;
    FarEndBehindService world;
    // The global log directory is pointed into the temporary home for this test and set back at
    // its end.
    const std::string saved_log_directory = g_log_directory;
    g_log_directory = m_home.path() + "/logs/";
    fs::create_directories(g_log_directory);
    LogIn(world);
    if (HasFatalFailure()) return;

    // -1 is passed because no call exists yet; the capture is started for the next call.
    GetVoipHandler().EnablePacketCapture(true, -1);
    const int call_id = GetVoipHandler().Call("1002");
    ASSERT_GE(call_id, 0) << call_id;
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ANSWERED)) << HeardText();
    // Holding the call for a second gives the capture voice packets in both directions.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(GetVoipHandler().Hangup(call_id));
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ENDED)) << HeardText();
    // Stopping with the call id names the kept file after that call.
    GetVoipHandler().EnablePacketCapture(false, call_id);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(g_log_directory))
        names.push_back(entry.path().filename().string());
    const std::string kept = std::to_string(call_id) + ".cap";
    // The directory must hold exactly one file, named like "7.cap" for call 7.
    EXPECT_EQ(names, std::vector<std::string>{kept});
    const std::string bytes = ReadWholeFile(g_log_directory + kept);
    EXPECT_EQ(bytes.substr(0, 8), std::string("snoop\0\0\0", 8));
    // A second of voice each way: well over a hundred records.
    EXPECT_GT(bytes.size(), 16u + 100u * (66u + 12u)) << bytes.size();
    // The kept capture is readable and writable by its owner only.
    EXPECT_EQ(FileMode(g_log_directory + kept), 0600);
    Stop();
    g_log_directory = saved_log_directory;
}

TEST_F(AdapterOnPeers, LoginRegistersThroughTheServiceAndLogoutUnregisters) {
    peers::Kamailio kamailio({.realm = kRealm, .server = kServer, .users = {{"1001", "1234"}}});
    peers::ServiceStub stub(StubOptions("", kamailio.hostport()));
    PointAt(stub.ip(), stub.port());
    // This has to be set before Start for the login to register.
    g_settings.SetBool(SID_LOGIN_REGISTER, true);
    Start();
    QueryBalance("1234");
    ASSERT_TRUE(WaitHeard("login succeeded")) << HeardText();
    GetVoipHandler().SetLoggedIn(true);
    // The status has to be VRX_REGISTERED with a SIP code of 200, reached through the stub to
    // Kamailio.
    ASSERT_TRUE(WaitHeard("registration 1001 " + std::to_string(VRX_REGISTERED) + " 200"))
        << HeardText() << stub.Events();
    EXPECT_EQ(kamailio.Contacts("1001").size(), 1u);

    GetVoipHandler().SetLoggedIn(false);
    // Checked without pumping, with code 0: the unregistered status is heard inside
    // SetLoggedIn(false). Kamailio's contact then goes away asynchronously, so the check at the
    // end pumps for it.
    EXPECT_TRUE(Heard("registration 1001 " + std::to_string(VRX_UNREGISTERED) + " 0"));
    EXPECT_EQ(GetVoipHandler().GetRegistrationId(), -1);
    EXPECT_TRUE(Pump([&] { return kamailio.Contacts("1001").empty(); }));
}

// Incoming calls straight to the engine's SIP port. The engine rejects a
// call nobody takes while it is being announced, so a taker answers from
// the hub's announcement.
class IncomingCall : public AdapterOnPeers {
  protected:
    void SetUp() override {
        // The base SetUp has already created the handler and connected the hub; only the ports are
        // changed here, before Start.
        AdapterOnPeers::SetUp();
        g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, false);
        // Both control ports get the same fixed port, so EngineUri can name it. Automatic
        // assignment is turned off just above so the port is kept.
        g_settings.SetInt(SID_CONTROL_UDP_PORT, m_sip_port);
        g_settings.SetInt(SID_CONTROL_UDP_PORT2, m_sip_port);
        g_settings.SetInt(SID_VOICE_UDP_PORT, 0);
        g_settings.SetInt(SID_VOICE_UDP_PORT2, 0);
        GetGuiSignals().m_sig_incoming_call.connect(
            [this](int call_id, const wxString& number, const wxString&) {
                m_offered_id = call_id;
                m_offered.push_back(number.utf8_string());
                // Answering happens inside the announcement handler itself, while the engine is
                // still announcing the call.
                if (m_answer)
                    m_answer_result =
                        GetVoipHandler().GetEngine().Invoke<&QelSipEngine::Answer>(call_id);
            });
        // Start runs in SetUp, so every IncomingCall test begins with the engine running, and
        // TearDown terminates it.
        Start();
    }
    std::string EngineUri() const { return "sip:1001@127.0.0.1:" + std::to_string(m_sip_port); }

    // The port is chosen when the fixture is constructed, before SetUp runs. It is free only at
    // that moment.
    const int m_sip_port = peers::FreeUdpPort();
    bool m_answer = false;
    // This stays -1 until a taker answers; the answered-call test expects 0.
    int m_answer_result = -1;
    int m_offered_id = -1;
    std::vector<std::string> m_offered;
};

TEST_F(IncomingCall, AnsweredCallGivesItsStatusesThroughConnectedAndEnded) {
    m_answer = true;
    // far has no registrar: it dials the engine's URI directly.
    peers::Baresip far({.user = "2002", .tone_hz = 440, .audio_seconds = 30});
    far.Dial(EngineUri());
    ASSERT_TRUE(Pump([&] { return !m_offered.empty(); })) << far.Log();
    // The offered number is far's user, and only one offer is expected.
    EXPECT_EQ(m_offered, std::vector<std::string>{"2002"});
    EXPECT_EQ(m_answer_result, 0);
    EXPECT_EQ(GetVoipHandler().GetCallSlot(), m_offered_id);
    // An incoming call is expected to reach VRX_CALL_STAT_CONNECTED, where a placed call reached
    // VRX_CALL_STAT_ANSWERED.
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_CONNECTED)) << HeardText();
    EXPECT_TRUE(far.WaitEvent("CALL_ESTABLISHED", 5s).has_value()) << far.Log();

    EXPECT_TRUE(GetVoipHandler().Hangup(m_offered_id));
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ENDED)) << HeardText();
    EXPECT_TRUE(far.WaitEvent("CALL_CLOSED", 5s).has_value());
    EXPECT_EQ(GetVoipHandler().GetCallSlot(), -1);
    EXPECT_EQ(GetVoipHandler().GetActiveCallCount(), 0);
    EXPECT_EQ(m_statuses.back(), VRX_CALL_STAT_ENDED);
}

TEST_F(IncomingCall, CallNobodyTakesEndsAndFreesTheCallSlot) {
    peers::Baresip far({.user = "2002", .tone_hz = 440, .audio_seconds = 30});
    far.Dial(EngineUri());
    ASSERT_TRUE(Pump([&] { return !m_offered.empty(); })) << far.Log();
    ASSERT_TRUE(WaitStatus(VRX_CALL_STAT_ENDED)) << HeardText();
    // The line heard for the unanswered call has to carry SIP code 503.
    EXPECT_TRUE(Heard("call " + std::to_string(m_offered_id) + " status 10 503")) << HeardText();
    EXPECT_EQ(GetVoipHandler().GetCallSlot(), -1);
    EXPECT_EQ(GetVoipHandler().GetActiveCallCount(), 0);
    const std::optional<std::string> closed = far.WaitEvent("CALL_CLOSED", 5s);
    ASSERT_TRUE(closed.has_value());
    // The far end's close event has to show the same 503 that the engine rejected the call with.
    EXPECT_NE(closed->find("503"), std::string::npos) << *closed;
}

}  // namespace
