#pragma once
// The engine on the real kit's file device, with every status event kept:
// the ground for tests that place calls and read what the program sees.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/engine.h"
#include "peers/baresip.h"
#include "peers/kamailio.h"
#include "peers/shared_list.h"
#include "peers/sip_probe.h"
#include "peers/temp_dir.h"
#include "peers/wait.h"
#include "peers/wav.h"
#include "requests/fixed_proxy.h"

namespace telvane {

// Kamailio with the two accounts of the call tests: 1001 calls, 1002 answers.
inline peers::KamailioOptions Accounts() {
    return {.users = {{"1001", "secret1"}, {"1002", "secret2"}}};
}

// baresip as 1002, registered at `proxy`, sending a tone of `tone_hz`.
inline peers::BaresipOptions FarEnd(const peers::Kamailio& proxy, const std::string& answer_mode,
                                    double tone_hz = 1000) {
    return {.password = "secret2",
            .registrar = proxy.hostport(),
            .answer_mode = answer_mode,
            .tone_hz = tone_hz};
}

struct StatusEvent {
    int id;
    int status;
    int code;
    std::string reason;
};

class EngineCallTest : public ::testing::Test {
  protected:
    // Added by the listener on the engine's thread (no notify callback).
    static inline peers::SharedList<StatusEvent> statuses;

    void SetUp() override {
        statuses.Clear();
        peers::WriteToneWav(dir.path() / "microphone.wav", 700, 30, 16000);
        ::setenv("VOICEKIT_AUDIO_DEVICE", "file", 1);
        ::setenv("VOICEKIT_AUDIO_IN", (dir.path() / "microphone.wav").c_str(), 1);
        ::setenv("VOICEKIT_AUDIO_OUT", loudspeaker().c_str(), 1);
        listener.OnCallStatus = [](void*, int id, int status, int code, const char* reason, int,
                                   const char*, const char*) {
            statuses.Add({id, status, code, reason ? reason : ""});
        };
        SetInt(VRX_PARAM_SIP_PORT_MIN, 0);
        SetInt(VRX_PARAM_RTP_PORT_MIN, 0);
        BeforeInit();
        Engine::Get().AddListener(&listener);
        ASSERT_EQ(Engine::Get().Init(nullptr), 0);
    }
    void TearDown() override {
        Engine::Get().Terminate();
        Engine::Get().RemoveListener(&listener);
        ::unsetenv("VOICEKIT_AUDIO_DEVICE");
        ::unsetenv("VOICEKIT_AUDIO_IN");
        ::unsetenv("VOICEKIT_AUDIO_OUT");
    }

    // What a test's fixture sets up on top, before the engine starts.
    virtual void BeforeInit() {}

    static void SetInt(int id, int value) { Engine::Get().SetConfig(id, &value, 4); }
    static void SetFlag(int id, bool on) {
        const char value = on ? 1 : 0;
        Engine::Get().SetConfig(id, &value, 1);
    }
    static void SetText(int id, const std::string& text) {
        Engine::Get().SetConfig(id, text.c_str(), static_cast<int>(text.size()));
    }
    static bool Pump(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
        return peers::WaitUntil(
            [&] {
                Engine::Get().ProcessEvents();
                return done();
            },
            timeout);
    }
    static bool HasStatus(int id, int status) {
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id && event.status == status) return true;
        }
        return false;
    }
    // Whether `first` came, and before `then` (or with `then` not come).
    static bool StatusBefore(int id, int first, int then) {
        const std::vector<StatusEvent> seen = statuses.Items();
        auto at = [&](int status) {
            return std::find_if(seen.begin(), seen.end(), [&](const StatusEvent& event) {
                return event.id == id && event.status == status;
            });
        };
        return at(first) != seen.end() && at(first) < at(then);
    }
    // The call's statuses in the order they came.
    static std::vector<int> StatusesOf(int id) {
        std::vector<int> out;
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id) out.push_back(event.status);
        }
        return out;
    }
    // The code that came with the call's `status`; -1 when it did not come.
    static int CodeWith(int id, int status) {
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id && event.status == status) return event.code;
        }
        return -1;
    }
    // The reason text that came with the call's `status`.
    static std::string ReasonWith(int id, int status) {
        for (const StatusEvent& event : statuses.Items()) {
            if (event.id == id && event.status == status) return event.reason;
        }
        return {};
    }
    // The next request `far` receives, taken unanswered while the engine's
    // events are delivered.
    static std::optional<peers::ReceivedSip> NextRequest(peers::SipProbe& far) {
        std::optional<peers::ReceivedSip> request;
        Pump(
            [&] {
                request = far.NextRequest(std::chrono::milliseconds(10), 0);
                return request.has_value();
            },
            std::chrono::seconds(3));
        return request;
    }
    static int LiveCalls() {
        int ids[64];
        return Engine::Get().ListCalls(ids, 64);
    }
    // Delivers the engine's events until no call is left, `far` answering
    // what it receives (the BYEs) with 200.
    static bool AllCallsEnd(peers::SipProbe& far) {
        return Pump(
            [&] {
                while (auto request = far.NextRequest(std::chrono::milliseconds(1), 0)) {
                    if (request->msg.method != "ACK") far.Answer(*request, 200, "OK");
                }
                return LiveCalls() == 0;
            },
            std::chrono::seconds(3));
    }
    // A call to `destination` through the proxy at ip:port, as CallPeer
    // places it; the call's id.
    int Dial(const std::string& ip, int port, const char* destination,
             const char* password = nullptr) {
        proxy_host = ip;
        fixed = FixedProxy{proxy_host.c_str(), port};
        int id = 0;
        EXPECT_GT(Engine::Get().Call(&id, destination, &FixedProxyCallback, &fixed, "1001",
                                     password, "Caller", nullptr),
                  0);
        return id;
    }
    // A call through the test Kamailio as 1001 with its password.
    int Dial(const peers::Kamailio& proxy, const char* destination) {
        return Dial(proxy.ip(), proxy.port(), destination, "secret1");
    }
    // 1001 registered with its password at the proxy at ip:port, which stays
    // the registration's for its refreshes; the registration's id, 0 when it
    // was not registered within 5 s.
    int RegisterAt(const std::string& ip, int port) {
        registrar_host = ip;
        registrar = FixedProxy{registrar_host.c_str(), port};
        int id = 0;
        if (Engine::Get().Register(&id, &FixedProxyCallback, &registrar, "1001", "secret1", 60,
                                   nullptr, nullptr, nullptr, nullptr, 0) <= 0)
            return 0;
        return Pump([&] { return HasStatus(id, VRX_REGISTERED); }, std::chrono::seconds(5)) ? id
                                                                                            : 0;
    }
    std::filesystem::path loudspeaker() const { return dir.path() / "loudspeaker.wav"; }

    peers::TempDir dir;
    VrxCallListener listener{};
    std::string proxy_host;
    FixedProxy fixed{};
    std::string registrar_host;
    FixedProxy registrar{};
};

}  // namespace telvane
