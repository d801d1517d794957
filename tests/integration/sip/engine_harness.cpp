/*
 * Wraps the engine library for integration tests. One process-wide binding is loaded on first use
 * and shared by every test. Parameters are written through a single ordinal that takes a pointer
 * and a width. Each EngineUnderTest adds a listener and starts the engine, and it tears both down
 * in the reverse order. The engine's status and balance callbacks append to vectors guarded by one
 * mutex. Every read pumps the engine first, so that queued events reach those vectors on the
 * test's thread. WaitStatus repeats that pump until a matching event appears or the timeout runs
 * out.
 */
#include "engine_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace siptest {
namespace {

// Given to the start call as its notification function; the tests read events through the listener
// and Pump instead.
void IgnoreNotify() {}

}  // namespace

driver::EngineBinding& Library() {
    // A function-local static, so the library is loaded on first use and every engine in the
    // process binds through the same object.
    static driver::EngineBinding library(TELVANE_LIBRARY);
    return library;
}

// The engine gets the address of a 64-bit copy and the width the caller names; the tests pass 8
// for the back-off times and 1 for an on/off switch.
int SetInt(int id, std::int64_t value, int width) {
    return ENGINE_CALL(Library(), 54, id, static_cast<const void*>(&value), width);
}

// The size counts the terminating zero byte, e.g. "abc" is passed with size 4.
int SetText(int id, const std::string& text) {
    return ENGINE_CALL(Library(), 54, id, static_cast<const void*>(text.c_str()),
                       static_cast<int>(text.size() + 1));
}

EngineUnderTest::EngineUnderTest(Start start) {
    SetInt(8, 0);  // a system-chosen SIP port: parallel tests never collide
    SetInt(51, 0);
    // The context and both handlers are filled in before the listener is added, because the engine
    // calls back with that context, which the static handlers cast back to this object.
    m_listener.context = this;
    m_listener.OnCallStatus = &EngineUnderTest::OnCallStatus;
    m_listener.OnBalanceQueryResult = &EngineUnderTest::OnBalance;
    ENGINE_CALL(api(), 83, &m_listener);
    m_init_result = ENGINE_CALL(api(), 2, &IgnoreNotify);
    // A start that failed shows here with its code, not later as every
    // operation answering "not initialised".
    if (start == Start::kMustWork && m_init_result != 0)
        ADD_FAILURE() << "Init answered " << m_init_result;
}

EngineUnderTest::~EngineUnderTest() {
    // Terminate runs while the listener is still added; only afterwards is the listener removed.
    ENGINE_CALL(api(), 3);
    ENGINE_CALL(api(), 84, &m_listener);
}

void EngineUnderTest::OnCallStatus(void* context, int call_id, int status, int sip_code,
                                   const char* reason, int warning_code, const char* warning_host,
                                   const char* warning_text) {
    auto* self = static_cast<EngineUnderTest*>(context);
    std::lock_guard guard(self->m_mutex);
    // Null texts become empty strings, so every stored event owns its text after the callback
    // returns.
    self->m_events.push_back({call_id, status, sip_code, reason ? reason : "", warning_code,
                              warning_host ? warning_host : "", warning_text ? warning_text : ""});
}

void EngineUnderTest::OnBalance(void* context, int query_id, const VrxBalanceEvent* event) {
    auto* self = static_cast<EngineUnderTest*>(context);
    std::lock_guard guard(self->m_mutex);
    self->m_balances.emplace_back(query_id, event->balance);
}

std::vector<std::pair<int, int>> EngineUnderTest::Balances() {
    // Pumping first lets anything the engine queued land in m_balances before the copy is taken
    // under the lock.
    Pump();
    std::lock_guard guard(m_mutex);
    return m_balances;
}

void EngineUnderTest::Pump() {
    ENGINE_CALL(api(), 60);
}

std::vector<StatusEvent> EngineUnderTest::Events(int id) {
    Pump();
    std::lock_guard guard(m_mutex);
    std::vector<StatusEvent> events;
    // copy_if keeps arrival order, so Statuses lists an object's states in the order they were
    // reported.
    std::copy_if(m_events.begin(), m_events.end(), std::back_inserter(events),
                 [id](const StatusEvent& e) { return e.id == id; });
    return events;
}

std::vector<int> EngineUnderTest::Statuses(int id) {
    std::vector<int> statuses;
    for (const StatusEvent& e : Events(id)) statuses.push_back(e.status);
    return statuses;
}

bool EngineUnderTest::WaitStatus(int id, int status, std::chrono::milliseconds timeout) {
    return PumpUntil(
        *this,
        [&] {
            // Searches the whole history, so a status reported before the wait began still counts
            // as reached.
            std::lock_guard guard(m_mutex);
            return std::any_of(m_events.begin(), m_events.end(), [&](const StatusEvent& e) {
                return e.id == id && e.status == status;
            });
        },
        timeout);
}

}  // namespace siptest
