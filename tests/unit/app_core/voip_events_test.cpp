/*
 * Checks how the VoIP handler turns engine listener callbacks into GUI signals: call status,
 * balance answers, incoming calls, rate information, call detail records and proxy retries. Engine
 * events are simulated by pushing closures onto the fake engine's queue and calling notify(); the
 * handler drains the queue and posts the work to the GUI thread. Results are therefore asserted
 * after RunPendingEvents() or, in the threading test, after a real event loop has run. Each test
 * connects lambdas to GetGuiSignals() slots to capture what is emitted, and shows that events
 * naming another call, account, query or registration are ignored or refused.
 */
#include <gtest/gtest.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <thread>

#include "adapter_fixture.h"
#include "core/string_resource.h"
#include "wx_printers.h"

namespace {

using EventsTest = AdapterTest;

// Queues one call-status report for call_id with a fixed reason text and empty extra fields; it
// runs only when the handler drains the queue after notify().
void QueueCallStatus(FakeEngine& engine, int call_id, int status, int sip_code) {
    engine.queued.push_back([=](VrxCallListener& listener) {
        listener.OnCallStatus(listener.context, call_id, status, sip_code, "reason", 0, nullptr,
                              nullptr);
    });
}

TEST_F(EventsTest, EngineThreadEventsAreHandledOnTheGuiThread) {
    LogIn();
    const int call_id = Handler().Call("123");
    const std::thread::id gui_thread = std::this_thread::get_id();
    std::vector<int> statuses;
    std::vector<std::thread::id> slot_threads;
    // A running console loop delivers the work the handler posts from the engine thread; the slot
    // below exits the loop once the ended status arrives.
    wxConsoleEventLoop loop;
    wxEventLoopActivator activate(&loop);
    GetGuiSignals().m_sig_call_status.connect(
        [&](int, int status, int, const wxString&, int, const wxString&, const wxString&) {
            statuses.push_back(status);
            slot_threads.push_back(std::this_thread::get_id());
            if (status == VRX_CALL_STAT_ENDED) loop.ScheduleExit();
        });

    // The engine thread queues and notifies; nothing may run there.
    std::thread engine_thread([&] {
        for (int status : {VRX_CALL_STAT_TRYING, VRX_CALL_STAT_RINGING, VRX_CALL_STAT_ANSWERED,
                           VRX_CALL_STAT_ENDED}) {
            {
                // The fake's recursive mutex guards the queue while this thread pushes; notify is
                // called only after the guard is released.
                std::lock_guard<std::recursive_mutex> guard(Engine().lock);
                QueueCallStatus(Engine(), call_id, status, status == VRX_CALL_STAT_ENDED ? 0 : 180);
            }
            Engine().notify();
        }
    });
    // Ends the loop after 10 seconds if the ended status never arrives, so a lost event fails the
    // checks instead of hanging the test.
    wxTimer watchdog;
    watchdog.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { loop.ScheduleExit(); });
    watchdog.StartOnce(10000);
    loop.Run();
    engine_thread.join();

    EXPECT_EQ(statuses, (std::vector<int>{VRX_CALL_STAT_TRYING, VRX_CALL_STAT_RINGING,
                                          VRX_CALL_STAT_ANSWERED, VRX_CALL_STAT_ENDED}));
    for (const auto& id : slot_threads) EXPECT_EQ(id, gui_thread);
    // process_threads records where the fake's queue was drained; every entry must be the GUI
    // thread as well.
    for (const auto& id : Engine().process_threads) EXPECT_EQ(id, gui_thread);
    EXPECT_EQ(Handler().GetCallSlot(), -1);
    EXPECT_EQ(Handler().GetActiveCallCount(), 0);
}

TEST_F(EventsTest, BalanceAnswerLogsInAndFormatsTheBalance) {
    std::vector<std::pair<int, wxString>> balances;
    int succeeded = 0;
    GetGuiSignals().m_sig_login_succeeded.connect([&] { ++succeeded; });
    GetGuiSignals().m_sig_balance.connect(
        [&](int balance, const wxString& text) { balances.emplace_back(balance, text); });
    // With index 0 recorded as last good and the default proxy disabled, the balance query sent by
    // LogIn ends up at the backup address, as checked below.
    g_settings.SetInt(SID_LAST_KNOWN_GOOD_PROXY, 0);
    g_settings.SetBool(SID_ENABLE_DEFAULT_SIP_PROXY, false);
    g_settings.SetString(SID_SIP_PROXY2, "127.0.0.9", false);
    LogIn();
    EXPECT_EQ(succeeded, 1);
    ASSERT_EQ(balances.size(), 1u);
    // The balance 1234 is shown as the currency code and the amount divided by 100: USD 12.34.
    EXPECT_EQ(balances[0].first, 1234);
    EXPECT_EQ(balances[0].second, "USD 12.34");
    // The query went to the backup, which answered: it is remembered.
    EXPECT_EQ(Engine().proxy_host, "127.0.0.9");
    long last_good = 0;
    g_settings.GetInt(SID_LAST_KNOWN_GOOD_PROXY, last_good);
    EXPECT_EQ(last_good, 1);

    // An answer for an older query changes nothing.
    Engine().queued.push_back([](VrxCallListener& listener) {
        VrxBalanceEvent event{};
        event.query_id = 77;
        event.account = "someone-else";
        listener.OnBalanceQueryResult(listener.context, 77, &event);
    });
    Engine().notify();
    RunPendingEvents();
    // Query id 77 for another account does not match the pending query, so neither login success
    // nor the user name changes.
    EXPECT_EQ(succeeded, 1);
    EXPECT_EQ(Handler().GetUserName(), "acct-1001");
}

TEST_F(EventsTest, IncomingCallTakesTheSlotUntilItEnds) {
    // The handler takes its fallback caller texts from the string resource, so both ids get fixed
    // values here.
    GetStringResource().Set("ID_STR_UNKNOWN_CALLER", "Unknown caller");
    GetStringResource().Set("ID_STR_ANONYMOUS_CALLER", "Anonymous caller");
    std::vector<std::tuple<int, wxString, wxString>> announced;
    GetGuiSignals().m_sig_incoming_call.connect(
        [&](int id, const wxString& number, const wxString& name) {
            announced.emplace_back(id, number, name);
        });
    LogIn();
    struct Case {
        const char* name;
        const char* number;
        const char* shown_number;
        const char* shown_name;
    };
    // Traced: a normal name shows both number and name; "Anonymous" hides the number and takes the
    // anonymous text; "Unknown" keeps a digit-only number with an empty name; "Unknown" with a
    // non-digit number, or an all-empty caller, gives no number and the unknown text.
    const Case cases[] = {{"Alice", "5551234", "5551234", "Alice"},
                          {"Anonymous", "5551234", "", "Anonymous caller"},
                          {"Unknown", "5551234", "5551234", ""},
                          {"Unknown", "55x", "", "Unknown caller"},
                          {"", "", "", "Unknown caller"}};
    int call_id = 500;
    for (const auto& c : cases) {
        ++call_id;
        // c is captured by reference; the array outlives the loop and the closure runs within this
        // iteration.
        Engine().queued.push_back([&c, call_id](VrxCallListener& listener) {
            VrxIncomingCallEvent event{};
            event.call_id = call_id;
            event.caller_name = c.name;
            event.caller_id = c.number;
            listener.OnIncomingCall(listener.context, call_id, &event);
        });
        Engine().notify();
        RunPendingEvents();
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(std::get<1>(announced.back()), c.shown_number) << c.name;
        EXPECT_EQ(std::get<2>(announced.back()), c.shown_name) << c.name;
        EXPECT_EQ(Handler().GetCallSlot(), call_id);
        // The incoming call occupies the single slot, so an outgoing call is refused until the
        // ended status frees it.
        EXPECT_EQ(Handler().Call("123"), VRX_ERR_TOO_MANY_CALLS);
        QueueCallStatus(Engine(), call_id, VRX_CALL_STAT_ENDED, 0);
        Engine().notify();
        RunPendingEvents();
        EXPECT_EQ(Handler().GetCallSlot(), -1);
    }

    // A call for another registration is refused.
    Engine().queued.push_back([](VrxCallListener& listener) {
        VrxIncomingCallEvent event{};
        event.call_id = 900;
        event.registration_id = 12345;
        listener.OnIncomingCall(listener.context, 900, &event);
    });
    Engine().notify();
    RunPendingEvents();
    // Registration id 12345 is not ours, so the handler rejects call 900 with code 488 instead of
    // announcing it.
    EXPECT_EQ(Engine().Count("Reject 900 488"), 1);
    DeleteStringResource();
}

TEST_F(EventsTest, RateInfoForOurCall) {
    std::vector<std::pair<double, wxString>> rates;
    GetGuiSignals().m_sig_rate_info.connect(
        [&](int, double rate, const wxString& text, int, const wxString& country, const wxString&) {
            rates.emplace_back(rate, text + "|" + country);
        });
    LogIn();
    const int call_id = Handler().Call("123");
    // Interval 30 produces a scaled rate; interval 0 produces a zero rate with no amount text.
    for (int interval : {30, 0}) {
        Engine().queued.push_back([call_id, interval](VrxCallListener& listener) {
            VrxRateInfoEvent event{};
            event.call_id = call_id;
            event.balance = 500;
            event.currency = "EUR";
            event.display_mask = " #,##0.00 ";
            event.initial_interval = interval;
            event.initial_rate = 0.0625;
            event.country = "Espa&#241;a";
            listener.OnRateInfo(listener.context, call_id, &event);
            listener.OnRateInfo(listener.context, call_id + 1, &event);  // not our call
        });
        Engine().notify();
        RunPendingEvents();
    }
    ASSERT_EQ(rates.size(), 2u);
    // 0.0625 with a 30-second interval is reported as 0.125, i.e. 0.0625 × 60 / 30, prefixed by
    // the currency; the numeric entity &#241; in the country becomes character 241.
    EXPECT_DOUBLE_EQ(rates[0].first, 0.125);
    EXPECT_EQ(rates[0].second, wxString("EUR 0.125|Espa") + wxUniChar(241) + "a");
    // With interval 0 the rate is 0 and the text has no currency or amount, only the country after
    // the separator.
    EXPECT_DOUBLE_EQ(rates[1].first, 0.0);
    EXPECT_EQ(rates[1].second, wxString("|Espa") + wxUniChar(241) + "a");
}

TEST_F(EventsTest, CallDetailRecordForOurAccount) {
    std::vector<int> current;
    std::vector<wxString> records;
    GetGuiSignals().m_sig_call_detail_current.connect(
        [&](int duration) { current.push_back(duration); });
    GetGuiSignals().m_sig_call_record.connect(
        [&](int, const wxString& number, const wxString&, bool last, const wxString&,
            const wxString& cost) { records.push_back(number + (last ? "|last|" : "|") + cost); });
    LogIn();
    const int call_id = Handler().Call("123");
    // Each delivery sends a record for our call under the given account, then a null record, which
    // must produce nothing.
    auto deliver = [&](const char* account) {
        Engine().queued.push_back([call_id, account](VrxCallListener& listener) {
            VrxCallDetailRecord record{};
            record.call_id = call_id;
            record.account = account;
            record.dialled_number = "0114420";
            record.cost = 250;
            record.duration = 42;
            record.currency = "USD";
            record.display_mask = "#,##0.00";
            listener.OnCallDetail(listener.context, VRX_DETAIL_CALL_DETAIL_RECORD, &record);
            listener.OnCallDetail(listener.context, VRX_DETAIL_CALL_DETAIL_RECORD, nullptr);
        });
        Engine().notify();
        RunPendingEvents();
    };
    // A record for another account emits nothing.
    deliver("someone-else");
    EXPECT_TRUE(current.empty());
    deliver("acct-1001");
    // Our account emits the current duration, 42, but no call record while the brand flag and the
    // setting below are off.
    EXPECT_EQ(current, (std::vector<int>{42}));

    // With both the brand flag and SID_SHOW_CALL_LENGTH on, this delivery alone adds a record:
    // marked last, with cost 250 shown as USD 2.50.
    m_brand["DISPLAY_LAST_CALL_INFO"] = "TRUE";
    g_settings.SetBool(SID_SHOW_CALL_LENGTH, true);
    deliver("acct-1001");
    EXPECT_EQ(records, (std::vector<wxString>{"0114420|last|USD 2.50"}));
}

TEST_F(EventsTest, RegistrationRetryPostsAProxyNotice) {
    std::vector<std::tuple<int, int, wxString>> notices;
    GetGuiSignals().m_sig_proxy_notice.connect(
        [&](int id, int code, const wxString& reason) { notices.emplace_back(id, code, reason); });
    // Primary and backup proxies are set and registration is on, so LogIn registers through the
    // primary, which the fake's proxy callback accepts on port 5060.
    g_settings.SetString(SID_SIP_PROXY, "127.0.0.1", false);
    g_settings.SetString(SID_SIP_PROXY2, "127.0.0.2", false);
    g_settings.SetBool(SID_LOGIN_REGISTER, true);
    LogIn();
    const int registration_id = Handler().GetRegistrationId();
    ASSERT_GT(registration_id, 0);
    EXPECT_EQ(Engine().proxy_answer, ProxyCallback_OK);
    EXPECT_EQ(Engine().proxy_host, "127.0.0.1");
    EXPECT_EQ(Engine().proxy_port, 5060);

    char host[64] = "unchanged";
    int port = 0;
    int our_port = 5060;
    // Called directly, as the engine would after a 408 on the registration: it answers RetryLater
    // and writes the backup host into the buffer.
    const int answer = spVoipHandler::ProxyCallback(registration_id, 408, "Request Timeout", 0,
                                                    nullptr, nullptr, host, sizeof host, &port,
                                                    &our_port, &Handler(), &Engine().proxy_state);
    EXPECT_EQ(answer, ProxyCallback_RetryLater);
    EXPECT_STREQ(host, "127.0.0.2");
    // The notice is posted rather than emitted at once, so it appears only after the pending
    // events run.
    RunPendingEvents();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], std::make_tuple(registration_id, 408, wxString("Request Timeout")));

    // Registered through the backup: remembered for the next start.
    QueueCallStatus(Engine(), registration_id, VRX_REGISTERED, 200);
    Engine().notify();
    RunPendingEvents();
    long last_good = 0;
    g_settings.GetInt(SID_LAST_KNOWN_GOOD_PROXY, last_good);
    EXPECT_EQ(last_good, 1);
}

}  // namespace
