/*
 * Drives the VoIP handler against the fixture's fake engine to check outgoing calls, hang-up,
 * sound devices, touch tones, balance queries, login registration and the MAC-derived key. Each
 * test reads back the engine's recorded requests through Engine().Count and its captured fields,
 * and reads the handler's state through getters such as GetCallSlot. Engine events are simulated
 * by queuing a closure that calls the listener, then calling notify() and RunPendingEvents(); the
 * handler's reaction is visible only after both steps. Calls work only after LogIn() has supplied
 * the account.
 */
#include <gtest/gtest.h>

#include "adapter_fixture.h"
#include "core/service_sources.h"
#include "password/password_keys.h"
#include "wx_printers.h"

namespace {

using CallsTest = AdapterTest;

TEST_F(CallsTest, CallNeedsAnAccountAndAFreeSlot) {
    ASSERT_TRUE(Handler().Init());
    // Before LogIn there is no account, so Call returns -1 and never reaches the engine.
    EXPECT_EQ(Handler().Call("123"), -1);
    EXPECT_EQ(Engine().Count("Call"), 0);

    LogIn();
    // The required extension is stored with spaces around it; the engine receives it trimmed, as a
    // one-entry list.
    g_settings.SetString(SID_REQUIRED_EXTENSION, " x-rate-info ", false);
    // 3 + 67 = 70 characters; the engine's destination keeps only the first 64, as checked below.
    const wxString seventy = "011" + wxString('5', 67);
    const int call_id = Handler().Call(seventy);
    ASSERT_GT(call_id, 0);
    EXPECT_EQ(Engine().destination, std::string(seventy.Left(64)));
    EXPECT_EQ(Engine().user, "acct-1001");
    EXPECT_EQ(Engine().password, "4321");
    EXPECT_EQ(Engine().extensions, (std::vector<std::string>{"x-rate-info"}));
    EXPECT_EQ(Handler().GetCallSlot(), call_id);
    EXPECT_EQ(Handler().GetLastCallId(), call_id);
    EXPECT_EQ(Handler().GetActiveCallCount(), 1);

    // The single call slot is taken, so the second call is refused before any engine request,
    // leaving the Call count at 1.
    EXPECT_EQ(Handler().Call("456"), VRX_ERR_TOO_MANY_CALLS);
    EXPECT_EQ(Engine().Count("Call"), 1);
}

TEST_F(CallsTest, FailedCallLeavesTheSlotFree) {
    LogIn();
    // The fake fails the create request; Call returns that code unchanged and the slot is not
    // taken.
    Engine().create_result = VRX_ERR_TOO_MANY_CALLS;
    EXPECT_EQ(Handler().Call("123"), VRX_ERR_TOO_MANY_CALLS);
    EXPECT_EQ(Handler().GetCallSlot(), -1);
    EXPECT_EQ(Handler().GetActiveCallCount(), 0);
    EXPECT_TRUE(Engine().extensions.empty());  // no required extension: no list at all
}

TEST_F(CallsTest, HangupOnlyOurCallAndMuteFirstWhenAsked) {
    struct Case {
        const char* reverse_mute;
        int status;
        bool mutes;
    };
    // Only the exact lower-case "true" with a connected or answered call mutes output before
    // hang-up; a ringing call or the upper-case "TRUE" does not.
    const Case cases[] = {{"true", VRX_CALL_STAT_CONNECTED, true},
                          {"true", VRX_CALL_STAT_ANSWERED, true},
                          {"true", VRX_CALL_STAT_RINGING, false},
                          {"TRUE", VRX_CALL_STAT_CONNECTED, false}};
    LogIn();
    for (const auto& c : cases) {
        m_brand["REVERSE_MUTE"] = c.reverse_mute;
        Engine().call_status = c.status;
        // Cleared so that the mute count below sees only this case's requests.
        Engine().calls.clear();
        const int call_id = Handler().Call("123");
        // Ids other than our call, including -1, are refused and send no hang-up request.
        EXPECT_FALSE(Handler().Hangup(call_id + 1));
        EXPECT_FALSE(Handler().Hangup(-1));
        EXPECT_EQ(Engine().Count("Hangup " + std::to_string(call_id + 1)), 0);
        EXPECT_TRUE(Handler().Hangup(call_id));
        const bool muted =
            Engine().Count("SetOutputVolumeScale " + std::to_string(call_id) + " 0.000000") == 1;
        EXPECT_EQ(muted, c.mutes) << c.reverse_mute << " " << c.status;
        // The slot is freed only by the engine's report of the end.
        EXPECT_EQ(Handler().GetCallSlot(), call_id);
        // The closure runs when the handler drains the engine queue after notify; its effect on
        // the slot shows only after RunPendingEvents.
        Engine().queued.push_back([call_id](VrxCallListener& listener) {
            listener.OnCallStatus(listener.context, call_id, VRX_CALL_STAT_ENDED, 200, "OK", 0,
                                  nullptr, nullptr);
        });
        Engine().notify();
        RunPendingEvents();
        EXPECT_EQ(Handler().GetCallSlot(), -1);
    }
}

TEST_F(CallsTest, SoundDevicesAreSentOnlyWhenTheyChange) {
    GetGuiSignals().m_sig_sound_devices.emit(2, 1);  // playback 2, recording 1
    // The engine request lists the pair as recording then playback, so SetSoundDevices(1, 2) names
    // the same pair and is not sent again.
    EXPECT_EQ(Engine().Count("SetSoundDevices 1 2"), 1);
    Handler().SetSoundDevices(1, 2);
    EXPECT_EQ(Engine().Count("SetSoundDevices 1 2"), 1);

    // From here every engine operation reports failure, so the requested pair is not kept as
    // current.
    Engine().operation_result = VRX_FAILED;
    Handler().SetSoundDevices(3, 3);
    Handler().SetSoundDevices(3, 3);  // the failed request is tried again
    EXPECT_EQ(Engine().Count("SetSoundDevices 3 3"), 2);
}

TEST_F(CallsTest, TouchTonesGoToOurCallOnly) {
    LogIn();
    const int call_id = Handler().Call("123");
    Handler().TouchTone('5', call_id);
    // A tone for another call id is dropped, while -1 is passed to the engine unchanged;
    // PlayTouchTone sends its own request.
    Handler().TouchTone('6', call_id + 1);
    Handler().TouchTone('7', -1);
    Handler().PlayTouchTone('#');
    EXPECT_EQ(Engine().Count("TouchTone " + std::to_string(call_id) + " 5"), 1);
    EXPECT_EQ(Engine().Count("TouchTone " + std::to_string(call_id + 1) + " 6"), 0);
    EXPECT_EQ(Engine().Count("TouchTone -1 7"), 1);
    EXPECT_EQ(Engine().Count("PlayTouchTone #"), 1);
}

TEST_F(CallsTest, FailedBalanceQueryIsReported) {
    ASSERT_TRUE(Handler().Init());
    std::vector<int> failures;
    GetGuiSignals().m_sig_balance_query_failed.connect(
        [&](int code, const wxString&) { failures.push_back(code); });
    Handler().QueryAccountBalance();  // no account: nothing happens
    EXPECT_EQ(Engine().Count("QueryAccountBalance"), 0);

    Handler().SetAccountNumber("1001");
    // Creating the query fails: the failure signal carries the engine's error code and no query id
    // is kept.
    Engine().create_result = VRX_ERR_NOT_INITIALIZED;
    Handler().QueryAccountBalance();
    EXPECT_EQ(failures, (std::vector<int>{VRX_ERR_NOT_INITIALIZED}));
    EXPECT_EQ(Handler().GetBalanceQueryId(), -1);

    // A running query that the engine ends with a failure.
    Engine().create_result = 0;
    int started = 0;
    GetGuiSignals().m_sig_balance_query_started.connect([&] { ++started; });
    Handler().QueryAccountBalance();
    EXPECT_EQ(started, 1);
    const int query_id = Handler().GetBalanceQueryId();
    // The engine's failed status reaches the same failure signal, with the SIP code 403 as its
    // code, and the query id is cleared.
    Engine().queued.push_back([query_id](VrxCallListener& listener) {
        listener.OnCallStatus(listener.context, query_id, VRX_CALL_STAT_FAILED, 403, "Forbidden", 0,
                              nullptr, nullptr);
    });
    Engine().notify();
    RunPendingEvents();
    EXPECT_EQ(failures, (std::vector<int>{VRX_ERR_NOT_INITIALIZED, 403}));
    EXPECT_EQ(Handler().GetBalanceQueryId(), -1);
}

TEST_F(CallsTest, LoginRegistersOnlyWhenTheSettingSaysSo) {
    int logged_in = 0;
    std::vector<int> registration_statuses;
    GetGuiSignals().m_sig_logged_in.connect([&] { ++logged_in; });
    GetGuiSignals().m_sig_registration_status.connect(
        [&](const wxString&, int status, int, const wxString&) {
            registration_statuses.push_back(status);
        });
    // SID_LOGIN_REGISTER is not set yet, so login emits logged-in but sends no Register.
    LogIn();
    EXPECT_EQ(logged_in, 1);
    EXPECT_EQ(Engine().Count("Register"), 0);
    Handler().Unregister();  // no registration: nothing emitted
    EXPECT_TRUE(registration_statuses.empty());

    g_settings.SetBool(SID_LOGIN_REGISTER, true);
    // With the setting on, SetLoggedIn(true) registers; the fake records the requested
    // registration time, 90.
    Handler().SetLoggedIn(true);
    EXPECT_EQ(Engine().Count("Register"), 1);
    EXPECT_EQ(Engine().registration_time, 90);
    EXPECT_NE(Handler().GetRegistrationId(), -1);

    // Logging out drops the registration, reports VRX_UNREGISTERED exactly once and clears the
    // user name.
    Handler().SetLoggedIn(false);
    EXPECT_EQ(Handler().GetRegistrationId(), -1);
    EXPECT_EQ(registration_statuses, (std::vector<int>{VRX_UNREGISTERED}));
    EXPECT_EQ(Handler().GetUserName(), "");
    EXPECT_FALSE(Handler().IsLoggedIn());
}

TEST_F(CallsTest, MacAddressKeysThePasswordCipher) {
    ASSERT_TRUE(Handler().Init());
    // The fake supplies this address; once InstallProgramCoreSources runs, the machine-bound key
    // text starts with it.
    EXPECT_EQ(Handler().GetMacAddress(), "00:16:3e:12:34:56");
    InstallProgramCoreSources();
    EXPECT_TRUE(MachineBoundKeyText().StartsWith("00:16:3e:12:34:56"));
    SetMacAddressSource(nullptr);
}

}  // namespace
