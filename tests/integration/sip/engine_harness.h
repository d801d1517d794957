#pragma once
// The real engine library, loaded by file name and bound by ordinal as the
// program does, with its status events collected on the test's thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine_binding.h"
#include "peers/wait.h"
#include "proxy_script.h"

namespace siptest {

using namespace std::chrono_literals;

struct StatusEvent {
    int id = 0;
    int status = 0;
    int code = 0;
    std::string reason;
    int warning_code = 0;
    std::string warning_host;
    std::string warning_text;
};

driver::EngineBinding& Library();

// Init on construction (system-chosen SIP port, a listener), Terminate on
// destruction.
class EngineUnderTest {
  public:
    // Whether a failed Init fails the test there and then.
    enum class Start { kMustWork, kMayFail };
    explicit EngineUnderTest(Start start = Start::kMustWork);
    ~EngineUnderTest();
    EngineUnderTest(const EngineUnderTest&) = delete;
    EngineUnderTest& operator=(const EngineUnderTest&) = delete;

    driver::EngineBinding& api() { return Library(); }
    int init_result() const { return m_init_result; }

    // Delivers what the engine queued.
    void Pump();
    // Every status event of `id` so far (after a pump).
    std::vector<StatusEvent> Events(int id);
    std::vector<int> Statuses(int id);
    // Balance results delivered so far: query id -> balance.
    std::vector<std::pair<int, int>> Balances();
    // Pumps until `id` reported `status`; false on timeout.
    bool WaitStatus(int id, int status, std::chrono::milliseconds timeout = 5s);

  private:
    static void OnCallStatus(void* context, int call_id, int status, int sip_code,
                             const char* reason, int warning_code, const char* warning_host,
                             const char* warning_text);
    static void OnBalance(void* context, int query_id, const VrxBalanceEvent* event);
    VrxCallListener m_listener{};
    std::vector<std::pair<int, int>> m_balances;
    std::mutex m_mutex;
    std::vector<StatusEvent> m_events;
    int m_init_result = 0;
};

// Parameters, set before Init or while running.
int SetInt(int id, std::int64_t value, int width = 4);
int SetText(int id, const std::string& text);

using testsupport::ProxyScript;

// Pumps `engine` until `done` holds or the time is up.
template <typename Done>
bool PumpUntil(EngineUnderTest& engine, Done done, std::chrono::milliseconds timeout) {
    return peers::WaitUntil(
        [&] {
            engine.Pump();
            return done();
        },
        timeout);
}

}  // namespace siptest
