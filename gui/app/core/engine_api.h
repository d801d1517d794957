#pragma once

#include <telvane/telvane.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "core/result_codes.h"

// The program's only way into the call engine: loads the engine library and
// binds the operations of its interface by export ordinal. An operation
// whose entry point is missing (no library, or an older one) answers
// SP_ERR_ENGINE_FUNCTION_MISSING without doing anything.
class spEngineApi {
  public:
    static constexpr int kSlotCount = 81;
    // Export ordinal of each interface slot, in slot order.
    static const std::array<int, kSlotCount> kSlotOrdinals;

    // A bare file name is looked up in the program's own folder first, then
    // by the system's library search; the current folder is never searched.
    explicit spEngineApi(const std::string& library_file_name);
    ~spEngineApi();
    spEngineApi(const spEngineApi&) = delete;
    spEngineApi& operator=(const spEngineApi&) = delete;

    bool IsLoaded() const { return m_library != nullptr; }
    bool IsBound(int slot) const;

    // Forwards to one interface slot: Invoke<&QelSipEngine::Hold>(id).
    template <auto Slot, typename... Args>
    int Invoke(Args&&... args) const {
        const auto entry = m_engine.*Slot;
        if (entry == nullptr) return SP_ERR_ENGINE_FUNCTION_MISSING;
        return entry(std::forward<Args>(args)...);
    }

    // The operations the program calls.
    int Init(VrxNotifyCallback notify) const { return Invoke<&QelSipEngine::Init>(notify); }
    int Terminate() const { return Invoke<&QelSipEngine::Terminate>(); }
    int Call(int* out_id, const char* destination, VrxProxyCallback proxy_callback, void* context,
             const char* user, const char* password, const char* display_name,
             const char* const* required_extensions) const {
        return Invoke<&QelSipEngine::Call>(out_id, destination, proxy_callback, context, user,
                                           password, display_name, required_extensions);
    }
    int TouchTone(int id, int key) const { return Invoke<&QelSipEngine::TouchTone>(id, key); }
    int PlayTouchTone(int key) const { return Invoke<&QelSipEngine::PlayTouchTone>(key); }
    int Hangup(int id) const { return Invoke<&QelSipEngine::Hangup>(id); }
    int Reject(int id, int sip_code) const { return Invoke<&QelSipEngine::Reject>(id, sip_code); }
    int QueryAccountBalance(int* out_id, VrxProxyCallback proxy_callback, void* context,
                            const char* user, const char* password, int subscription_time,
                            int refresh_interval) const {
        return Invoke<&QelSipEngine::QueryAccountBalance>(
            out_id, proxy_callback, context, user, password, subscription_time, refresh_interval);
    }
    int SetOutputVolumeScale(int id, float scale) const {
        return Invoke<&QelSipEngine::SetOutputVolumeScale>(id, scale);
    }
    int SetSoundDevices(int wave_in, int wave_out) const {
        return Invoke<&QelSipEngine::SetSoundDevices>(wave_in, wave_out);
    }
    int AddListener(VrxCallListener* listener) const {
        return Invoke<&QelSipEngine::AddListener>(listener);
    }
    int RemoveListener(VrxCallListener* listener) const {
        return Invoke<&QelSipEngine::RemoveListener>(listener);
    }
    int GetCallStatus(int id) const { return Invoke<&QelSipEngine::GetCallStatus>(id); }
    int SetConfig(int parameter, const void* data, int length) const {
        return Invoke<&QelSipEngine::SetConfig>(parameter, data, length);
    }
    int GetConfig(int parameter, void* buffer, int length) const {
        return Invoke<&QelSipEngine::GetConfig>(parameter, buffer, length);
    }
    int Register(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                 const char* password, int registration_time, const char* display_name,
                 const char* const* required_extensions, const char* contact_user,
                 const char* contact_host, int contact_port) const {
        return Invoke<&QelSipEngine::Register>(out_id, proxy_callback, context, user, password,
                                               registration_time, display_name, required_extensions,
                                               contact_user, contact_host, contact_port);
    }
    int Unregister(int id) const { return Invoke<&QelSipEngine::Unregister>(id); }
    int ProcessEvents() const { return Invoke<&QelSipEngine::ProcessEvents>(); }

  private:
    struct LibraryCloser {
        void operator()(void* handle) const;
    };

    std::unique_ptr<void, LibraryCloser> m_library;
    QelSipEngine m_engine{};
};

// Where a library file name is loaded from (see spEngineApi).
std::string ResolveEngineLibraryPath(const std::string& library_file_name);
