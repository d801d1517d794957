/*
 * Drives one call from the engine library through the service stub, which forwards to a Kamailio
 * proxy, on to a baresip peer. It checks the rate line heard while the call rings and the
 * call-detail record heard after the call ends. The proxy is built first, the stub is pointed at
 * the proxy's ip:port, and baresip registers at that same address. The engine is then started and
 * the call placed, answered by hand, ended and closed down. Every listener callback turns its
 * event into one text line in `heard`, and the checks wait for lines by prefix.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine_binding.h"
#include "peers/baresip.h"
#include "peers/heard_lines.h"
#include "peers/kamailio.h"
#include "peers/service_stub.h"

namespace {

using namespace std::chrono_literals;

// The callbacks capture nothing, so the lines they hear are collected here at namespace level.
peers::HeardLines heard;

// Gives "(null)" for a null pointer, so no std::string is ever built from nullptr, which would be
// undefined.
std::string Text(const char* text) {
    return text ? text : "(null)";
}

// A call from the engine through the service stub and Kamailio to baresip:
// the rate header on its responses, the call-detail record after its end.
TEST(ServiceStubCall, RateOnceAndCallDetailAfterTheEnd) {
    setenv("VOICEKIT_AUDIO_DEVICE", "null", 1);  // no sound hardware here
    driver::EngineBinding engine(TELVANE_LIBRARY);
    ASSERT_TRUE(engine.loaded()) << engine.error();

    peers::KamailioOptions proxy_options;
    // 1001 is the caller's account, matching the credentials in call 80; 1002 is the far end,
    // matching baresip's user and password.
    proxy_options.users = {{"1001", "secret1"}, {"1002", "secret2"}};
    peers::Kamailio proxy(proxy_options);
    peers::ServiceStubOptions stub_options;
    // The proxy's address as "ip:port". It is reused as baresip's registrar, so the far end
    // registers with the proxy and not through the stub.
    stub_options.upstream = proxy.ip() + ":" + std::to_string(proxy.port());
    peers::StubAccount account;
    account.pin = "1234";
    // This balance comes back as the first number of the rate line, 1234.
    account.balance = 1234;
    stub_options.accounts["1001"] = account;
    // The text "MAX" is heard as time_left -1, and the rate 0.05 prints as 0.050000 through
    // std::to_string.
    stub_options.rate.time_left = "MAX";
    stub_options.rate.init_rate = 0.05;
    peers::ServiceStub stub(stub_options);
    peers::BaresipOptions far_options;
    far_options.user = "1002";
    far_options.password = "secret2";
    far_options.registrar = stub_options.upstream;
    // With manual answer the call keeps ringing until far.Accept(), so the first rate line is
    // checked before any 200 exists.
    far_options.answer_mode = "manual";
    peers::Baresip far(far_options);

    VrxCallListener listener{};
    listener.OnRateInfo = [](void*, int id, const VrxRateInfoEvent* e) {
        heard.Add("rate " + std::to_string(id) + " " + std::to_string(e->balance) + " " +
                  std::to_string(e->time_left) + " " + Text(e->plan) + " " + Text(e->currency) +
                  " " + std::to_string(e->initial_interval) + " " +
                  std::to_string(e->initial_rate) + " " + Text(e->country));
    };
    // The line ends with the code, so a wait for "status <id> 6 " cannot match a status such as
    // 60.
    listener.OnCallStatus = [](void*, int id, int status, int code, const char*, int, const char*,
                               const char*) {
        heard.Add("status " + std::to_string(id) + " " + std::to_string(status) + " " +
                  std::to_string(code));
    };
    listener.OnCallDetail = [](void*, int code, const void* block) {
        // Every other detail code is ignored, and the block is cast to a record only for this
        // code.
        if (code != VRX_DETAIL_CALL_DETAIL_RECORD) return;
        const auto* r = static_cast<const VrxCallDetailRecord*>(block);
        heard.Add("cdr " + std::to_string(r->call_id) + " " + Text(r->status) + " " +
                  Text(r->account) + " " + Text(r->dialled_number) + " " + std::to_string(r->cost) +
                  " " + Text(r->cdr_id) + " " + Text(r->currency) + " " + Text(r->country) + " " +
                  std::to_string(r->iso_country_code));
    };
    // Each of the three calls passes the address of one int holding 0, with its size of 4 bytes.
    // The listener is handed over before call 2, and a nonzero result from call 2 stops the test.
    int zero = 0;
    ENGINE_CALL(engine, 54, 8, static_cast<const void*>(&zero), 4);
    ENGINE_CALL(engine, 54, 51, static_cast<const void*>(&zero), 4);
    ENGINE_CALL(engine, 54, 16, static_cast<const void*>(&zero), 4);
    ENGINE_CALL(engine, 83, &listener);
    ASSERT_EQ(ENGINE_CALL(engine, 2, static_cast<VrxNotifyCallback>(nullptr)), 0);

    // The call is addressed to the stub's ip and port, not the proxy's, and uses 1001's
    // credentials. A result of 0 or less means no call was made.
    const int id =
        ENGINE_CALL(engine, 80, "1002", stub.ip().c_str(), static_cast<int>(stub.port()), "1001",
                    "secret1", "Caller", static_cast<const char* const*>(nullptr));
    ASSERT_GT(id, 0);
    ASSERT_TRUE(far.WaitEvent("CALL_INCOMING", 5s)) << far.Log();
    const std::string rate = "rate " + std::to_string(id) + " ";
    // The prefix ends with the id and a space, so only this call's line can match. WaitFor gives
    // the whole line, or "" on timeout.
    EXPECT_EQ(heard.WaitFor(rate, 3s), rate + "1234 -1 Standard USD 60 0.050000 United States");
    far.Accept();
    EXPECT_NE(heard.WaitFor("status " + std::to_string(id) + " 6 ", 5s), "");
    // The call stays up briefly, so any later rate line, such as one from the 200, has time to be
    // heard before the count below.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ENGINE_CALL(engine, 11, id), 0);
    // The 200 carried the header again: still one rate event for the call.
    EXPECT_EQ(heard.Starting("rate ").size(), 1u);

    // The cost shows as a whole number, 5, in the expected line; the stub's events are printed if
    // the check fails.
    const std::string cdr = heard.WaitFor("cdr ", 5s);
    EXPECT_EQ(cdr, "cdr " + std::to_string(id) + " active 1001 1002 5 cdr1 USD United States 840")
        << stub.Events();

    // Closes down in reverse of setup: call 3 first, then call 84 with the same listener that call
    // 83 was given.
    ENGINE_CALL(engine, 3);
    ENGINE_CALL(engine, 84, &listener);
}

}  // namespace
