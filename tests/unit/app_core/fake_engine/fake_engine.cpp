/*
 * Implements the fake engine library. Each exported telvane_ord_N function records its operation
 * in the shared g_engine and answers from values a test put there. Tests reach that state through
 * fake_engine_state, looked up in the same loaded library. Create asks the proxy callback once at
 * creation so the first proxy choice can be inspected. ProcessEvents hands queued events to the
 * listener registered through ordinal 83.
 */
#include "fake_engine.h"

#include <cstring>

namespace {

FakeEngine g_engine;

// The append happens under the lock, so calls from several threads land in one ordered list. Every
// recorded operation answers the shared operation_result.
int Record(const std::string& operation) {
    std::lock_guard<std::recursive_mutex> guard(g_engine.lock);
    g_engine.calls.push_back(operation);
    return g_engine.operation_result;
}

// Call, QueryAccountBalance and Register all go through here. A negative create_result fails
// before an id is taken. Otherwise ids come from next_id in turn, and the callback is asked at
// once with state 0 and null request data.
int Create(const std::string& operation, int* out_id, VrxProxyCallback callback, void* context) {
    Record(operation);
    if (g_engine.create_result < 0) return g_engine.create_result;
    const int id = g_engine.next_id++;
    if (out_id) *out_id = id;
    g_engine.proxy_callback = callback;
    g_engine.proxy_context = context;
    g_engine.proxy_state = 0;
    // These starting values let a test see whether the callback wrote host and port. 5060 is
    // handed in as the local port.
    char host[64] = "untouched";
    int port = -1;
    int our_port = 5060;
    // The callback's return value and the host and port it filled are kept. proxy_state is passed
    // by address, so its update stays in g_engine.
    g_engine.proxy_answer = callback(id, 0, nullptr, 0, nullptr, nullptr, host, sizeof host, &port,
                                     &our_port, context, &g_engine.proxy_state);
    g_engine.proxy_host = host;
    g_engine.proxy_port = port;
    return id;
}

// A null pointer is recorded as "(null)", so a missing argument can be told apart from an empty
// one.
std::string Text(const char* text) {
    return text ? text : "(null)";
}

}  // namespace

extern "C" {

FakeEngine* fake_engine_state() {
    return &g_engine;
}

// Init stores the notify callback and answers the queued init_results one per call, then 0 once
// the queue is empty.
int telvane_ord_2(VrxNotifyCallback notify) {
    Record("Init");
    g_engine.notify = notify;
    if (g_engine.init_results.empty()) return 0;
    const int result = g_engine.init_results.front();
    g_engine.init_results.pop_front();
    return result;
}

int telvane_ord_3(void) {
    return Record("Terminate");
}

int telvane_ord_81(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                   void* context, const char* user, const char* password, const char* display_name,
                   const char* const* required_extensions) {
    (void)display_name;
    g_engine.destination = Text(destination);
    g_engine.user = Text(user);
    g_engine.password = Text(password);
    g_engine.extensions.clear();
    // The extension list is read up to its null terminator. A null list leaves extensions empty.
    for (auto it = required_extensions; it && *it; ++it) g_engine.extensions.push_back(*it);
    return Create("Call", out_id, proxy_callback, context);
}

int telvane_ord_6(int id, int key) {
    // char(key) appends the key as one character, so key '5' on id 257 records "TouchTone 257 5".
    return Record("TouchTone " + std::to_string(id) + " " + char(key));
}
int telvane_ord_7(int key) {
    return Record(std::string("PlayTouchTone ") + char(key));
}
int telvane_ord_11(int id) {
    return Record("Hangup " + std::to_string(id));
}
int telvane_ord_15(int id, int sip_code) {
    return Record("Reject " + std::to_string(id) + " " + std::to_string(sip_code));
}

int telvane_ord_92(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int subscription_time, int refresh_interval) {
    g_engine.user = Text(user);
    g_engine.password = Text(password);
    // Any other subscription values fail before Create, so no QueryAccountBalance is recorded,
    // though user and password are.
    if (subscription_time != 0 || refresh_interval != -1) return VRX_FAILED;
    return Create("QueryAccountBalance", out_id, proxy_callback, context);
}

int telvane_ord_37(int id, float scale) {
    return Record("SetOutputVolumeScale " + std::to_string(id) + " " + std::to_string(scale));
}

int telvane_ord_41(int wave_in, int wave_out) {
    return Record("SetSoundDevices " + std::to_string(wave_in) + " " + std::to_string(wave_out));
}

int telvane_ord_83(VrxCallListener* listener) {
    Record("AddListener");
    // Registering always succeeds, and only the most recent listener is kept.
    g_engine.listener = listener;
    return 0;
}

int telvane_ord_84(VrxCallListener* listener) {
    Record("RemoveListener");
    // Removing a listener that is not the current one leaves the current one in place.
    if (g_engine.listener == listener) g_engine.listener = nullptr;
    return 0;
}

int telvane_ord_53(int id) {
    Record("GetCallStatus " + std::to_string(id));
    // This answers call_status rather than operation_result.
    return g_engine.call_status;
}

int telvane_ord_54(int parameter, const void* data, int length) {
    Record("SetConfig " + std::to_string(parameter));
    // Exactly length bytes are copied, so binary values can be read back with ConfigWrite::AsInt.
    g_engine.config_writes.push_back(
        {parameter, std::string(static_cast<const char*>(data), static_cast<size_t>(length))});
    return 0;
}

int telvane_ord_55(int parameter, void* buffer, int length) {
    Record("GetConfig " + std::to_string(parameter));
    // Only parameter 25 is answered, with mac_address copied into the buffer. Any other parameter
    // or a non-positive length fails.
    if (parameter != 25 || length < 1) return VRX_FAILED;
    std::strncpy(static_cast<char*>(buffer), g_engine.mac_address.c_str(), length);
    return 0;
}

int telvane_ord_88(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int registration_time, const char* display_name,
                   const char* const* required_extensions, const char* contact_user,
                   const char* contact_host, int contact_port) {
    (void)display_name;
    (void)contact_user;
    (void)contact_host;
    (void)contact_port;
    g_engine.user = Text(user);
    g_engine.password = Text(password);
    // Of the numeric arguments, only registration_time is kept.
    g_engine.registration_time = registration_time;
    g_engine.extensions.clear();
    for (auto it = required_extensions; it && *it; ++it) g_engine.extensions.push_back(*it);
    return Create("Register", out_id, proxy_callback, context);
}

int telvane_ord_58(int id) {
    return Record("Unregister " + std::to_string(id));
}

int telvane_ord_60(void) {
    // Events are swapped out under the lock and delivered after it is released. Handlers can
    // therefore queue new events, which wait for the next call. The calling thread's id is
    // recorded so tests can check where processing ran.
    std::vector<std::function<void(VrxCallListener&)>> events;
    {
        std::lock_guard<std::recursive_mutex> guard(g_engine.lock);
        g_engine.calls.push_back("ProcessEvents");
        g_engine.process_threads.push_back(std::this_thread::get_id());
        events.swap(g_engine.queued);
    }
    for (auto& deliver : events)
        if (g_engine.listener) deliver(*g_engine.listener);
    return 0;
}

}  // extern "C"
