#pragma once

#include <dlfcn.h>
#include <telvane/telvane.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// State of the recording engine stand-in (libfake_telvane.so). It exports
// only the ordinals the program calls, so every other slot stays unbound.
struct FakeEngine {
    struct ConfigWrite {
        int id;
        std::string bytes;
        int AsInt() const {
            int value = 0;
            std::memcpy(&value, bytes.data(), std::min(bytes.size(), sizeof value));
            return value;
        }
    };

    std::recursive_mutex lock;
    std::vector<std::string> calls;  // operation names in call order
    std::vector<ConfigWrite> config_writes;
    std::deque<int> init_results;  // answers of Init, 0 when empty
    int create_result = 0;         // below 0: Call, QueryAccountBalance, Register fail with it
    int next_id = 0x101;
    int call_status = VRX_CALL_STAT_CONNECTED;
    int operation_result = 0;  // answers of the other operations
    std::string mac_address = "00:16:3e:12:34:56";

    VrxNotifyCallback notify = nullptr;
    VrxCallListener* listener = nullptr;
    std::string destination, user, password;
    std::vector<std::string> extensions;
    int registration_time = 0;
    // The first proxy choice of the last created object, as the engine makes it.
    int proxy_answer = -1;
    std::string proxy_host;
    int proxy_port = 0;
    int proxy_state = 0;
    VrxProxyCallback proxy_callback = nullptr;
    void* proxy_context = nullptr;

    // Events that ProcessEvents hands to the listener, and where it ran.
    std::vector<std::function<void(VrxCallListener&)>> queued;
    std::vector<std::thread::id> process_threads;

    // Forgets what happened and who listened.
    void Reset() {
        std::lock_guard<std::recursive_mutex> guard(lock);
        calls.clear();
        config_writes.clear();
        init_results.clear();
        create_result = 0;
        call_status = VRX_CALL_STAT_CONNECTED;
        operation_result = 0;
        notify = nullptr;
        listener = nullptr;
        destination.clear();
        user.clear();
        password.clear();
        extensions.clear();
        proxy_answer = -1;
        queued.clear();
        process_threads.clear();
    }

    int Count(const std::string& operation) {
        std::lock_guard<std::recursive_mutex> guard(lock);
        return static_cast<int>(std::count(calls.begin(), calls.end(), operation));
    }
};

extern "C" FakeEngine* fake_engine_state();

// The state of the fake engine that the program under test loaded from
// `library`: the same file, so dlopen hands back the program's own copy.
// One fake engine per test program: the first path asked for is kept.
inline FakeEngine* LoadedFakeEngine(const char* library) {
    static void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    auto state = reinterpret_cast<FakeEngine* (*)()>(dlsym(handle, "fake_engine_state"));
    return state ? state() : nullptr;
}
