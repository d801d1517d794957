#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/engine_lock.h"
#include "calls/call_table.h"
#include "calls/object_owner.h"
#include "capture/capture_control.h"
#include "core/start_gate.h"
#include "discovery/service_discovery.h"
#include "events/event_queue.h"
#include "host/gateway_pin.h"
#include "kit/codec_lists.h"
#include "kit/kit_datagram_hooks.h"
#include "kit/voice_kit.h"
#include "media/scramble_call.h"
#include "params/parameters.h"
#include "session/call_sessions.h"
#include "session/touch_tone_feedback.h"
#include "sip/local_port_routes.h"
#include "sip/sip_stack.h"
#include "sip/sip_tls.h"
#include "sip/tunnel_endpoint.h"
#include "telvane/telvane.h"

struct tmr;

namespace telvane {

class NatTraversal;
class Requests;
namespace service {
class ServiceHandlers;
}

// SIP transports the engine can run (VRX_PARAM_STREAM_TRANSPORT and
// VRX_PARAM_SECURE_TRANSPORT).
enum class TransportType { kUdp, kTcp, kTls, kDtls };

// The engine object: one per library, built when the library loads. It owns
// the lock, the parameters, the object table, the event queue, the voice kit
// and the engine thread running libre's main loop.
class Engine final : public ObjectOwner, private IncomingCallHooks, private SipDatagramSink {
  public:
    static Engine& Get();

    Engine();
    ~Engine() override;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- Life -----------------------------------------------------------
    int Init(VrxNotifyCallback notify);
    int Terminate();
    // The host exits without Terminate: the engine ends its objects with a
    // short grace and stops its thread while the libraries it uses still
    // work. Runs from the exit handlers, registered after theirs.
    void StopAtExit();

    // ---- Events ---------------------------------------------------------
    int ProcessEvents() { return m_events.ProcessEvents(); }
    int AddListener(VrxCallListener* listener) { return m_events.AddListener(listener); }
    int RemoveListener(VrxCallListener* listener) { return m_events.RemoveListener(listener); }
    int SetEventCallback(VrxEventCallback callback) { return m_events.SetEventCallback(callback); }
    int SetSipMessageCallback(VrxSipMessageCallback callback) {
        return m_events.SetSipMessageCallback(callback);
    }

    // ---- Parameters -----------------------------------------------------
    int SetConfig(int id, const void* data, int length);
    int GetConfig(int id, void* buffer, int length);

    // ---- Objects (creating operations and those that take an id) --------
    int Call(int* out_id, const char* destination, VrxProxyCallback callback, void* context,
             const char* user, const char* password, const char* display_name,
             const char* const* required_extensions);
    int Register(int* out_id, VrxProxyCallback callback, void* context, const char* user,
                 const char* password, int registration_time, const char* display_name,
                 const char* const* required_extensions, const char* contact_user,
                 const char* contact_host, int contact_port);
    int Subscribe(int* out_id, VrxProxyCallback callback, void* context, const char* user,
                  const char* password, const char* event, const char* mime_type,
                  const char* mime_subtype, int subscription_time, int refresh_interval);
    int CheckNetwork(int* out_id, VrxProxyCallback callback, void* context);

    int Hangup(int id);
    int Ring(int id);
    int Answer(int id);
    int Reject(int id, int sip_code);
    int Hold(int id);
    int Unhold(int id);
    int Redirect(int id, const char* destination);
    int TransferBlind(int id, const char* destination);
    int TransferAttended(int id, int other_id);
    int CancelTransfer(int id);
    int CanTransfer(int id);
    int TouchTone(int id, int key);
    int RegisterRefresh(int id, int registration_time);
    int GetCallStatus(int id);
    int ListCalls(int* out_ids, int capacity);
    int PlayTouchTones(const char* digits);
    int StopPlayingTouchTones();
    int NotSupportedWithId(int id);
    int NotSupportedLocked();

    // ---- Audio and kit queries --------------------------------------------
    int MuteMic(int id, int mute);
    int ApplyMicrophone(CallObject& object) override;
    int MuteSpeaker(int id, int mute);
    int AddToConference(int id, int enable);
    int PlayWavFile(int id, const char* file_name, int loop);
    int StopPlayingWavFile(int id);
    int StartRecordingCall(int id, const char* file_name);
    int StopRecordingCall(int id);
    int SetOutputVolumeScale(int id, float scale);
    int GetOutputVolumeScale(int id, float* out_scale);
    int GetRtcpStatistics(int id, VrxRtcpStatistics* out_statistics);
    int SetMediaProcess(int id, int direction, int hook_kind);
    int SetMediaHook(VrxMediaHook hook);
    int GetInputLevel();
    int GetOutputLevel(int id);
    int GetSpeakerVolume();
    int SetSpeakerVolume(int volume);
    int GetMicVolume();
    int SetMicVolume(int volume);
    int SetSoundDevices(int wave_in, int wave_out);
    int GetECActivity();
    int CheckIfAudioIsAvailable(int a, int b);
    int GetVersion(char* buffer, int buffer_size);
    int GetNofCodecs();
    int GetCodec(int index, VrxCodecInfo* out_codec);

    // ---- For the engine's own parts -------------------------------------
    EngineLock& lock() override { return m_lock; }
    bool initialised() const { return m_initialised.load(std::memory_order_relaxed); }
    Parameters& params() override { return m_params; }
    CallTable& calls() override { return m_calls; }
    EventQueue& events() override { return m_events; }
    Requests& requests() { return *m_requests; }
    session::CallSessions* call_sessions() { return m_call_sessions.get(); }
    const CodecLists& codecs() const override { return m_codecs; }
    const std::vector<TransportEntry>& transports() const override { return m_transports; }
    const char* transport_param() const override;
    SipStack& sip() { return m_sip; }
    sip::DatagramHooks& datagram_hooks() { return m_datagram_hooks; }
    service::ServiceHandlers& service() { return *m_service; }
    VoiceKit* kit() override { return m_kit.get(); }

    // Sends the value's four bytes to the wake-up socket when it is 0 or
    // more; returns the value unchanged.
    int WakeUp(int value);
    void SetStatus(CallObject& object, int status) override;
    void EndAndFree(CallObject& object) override;
    // Ends an object as Hangup does; without anything in flight that is
    // 487 "Request Cancelled" and the release at once.
    int EndObject(CallObject& object);
    int ChooseLocalPort(int wanted_port) override;
    void BackOff(CallObject& object) override;
    void AwaitCancelled(CallObject& object, std::int64_t wait_ms) override;
    // Keeps the engine timer armed for the earliest object deadline.
    void ArmTimers();
    void StartTimer(CallObject& object, std::int64_t delay_ms, TimerPurpose purpose) override;
    void ScheduleWork(CallObject& object) override;
    std::thread::id engine_thread_id() const { return m_thread_id.load(); }
    // Keep-alives behind a NAT and the hop probe; its hop count is the SIP
    // keep-alive's time-to-live when parameter 64 sets none.
    NatTraversal& nat() { return *m_nat; }

  private:
    // IncomingCallHooks
    void ClearTaken(int call_id) override;
    void RejectIfUntaken(int call_id) override;
    // SipDatagramSink: SIP message records and trace lines.
    void TraceDatagram(const sockaddr_in& from, const sockaddr_in& to, const std::uint8_t* bytes,
                       std::size_t length, int direction) override;

    // Non-call objects get non_call_grace to end, calls objects_limit.
    void TerminationSequence(std::chrono::milliseconds non_call_grace = std::chrono::seconds(4),
                             std::chrono::milliseconds objects_limit = std::chrono::seconds(30));
    void WaitForObjects(std::chrono::milliseconds non_call_grace,
                        std::chrono::milliseconds objects_limit);
    void ApplyKitSettingsAtInit();
    // Hands the kit the scrambler for RTP and RTCP when parameter 59 has bit 1.
    void ApplyMediaScrambling();
    int SetKitEchoCanceller();
    void ApplyCodecPreferences();
    void ApplyParameterSideEffects(int id, std::int64_t old_number);
    // Whether the SIP datagram hooks cannot be had: the libre in use is not
    // one whose layout is known, or the UDP stack's sockets did not take them.
    bool DatagramHooksMissing() const;
    discovery::Settings DiscoverySettings() const;

    // Engine thread (engine_thread.cpp).
    void ThreadMain();
    int ThreadStartUp();
    void OpenWakeSocket();
    void CloseWakeSocket();
    static void OnWakeReadable(int flags, void* arg);

    // Packet capture (capture_operations.cpp).
    void ApplyCaptureParameter();
    void OpenCaptureControl();
    void CloseCaptureControl();
    static void OnCaptureControlReadable(int flags, void* arg);
    static void OnEngineTimer(void* arg);
    static void OnWorkTimer(void* arg);
    void RunTimers();
    void RunWork();

    EngineLock m_lock;
    std::atomic<bool> m_initialised{false};
    // Init is waiting for the engine thread to build the SIP stack: the
    // engine is not initialised yet, and a second Init is refused.
    bool m_starting = false;
    // The termination sequence runs; it releases the lock while it waits for
    // the objects and the engine thread, and Init is refused meanwhile.
    bool m_terminating = false;
    Parameters m_params;
    CallTable m_calls;
    EventQueue m_events;
    // The kit's external encryption while parameter 59 bit 1 asks for it;
    // outlives the kit.
    media::ScrambleCall m_scramble_call;
    std::unique_ptr<VoiceKit> m_kit;
    // Level and codec queries read the kit without the engine lock: m_kit is
    // set and reset only while this is held exclusively.
    std::shared_mutex m_kit_guard;
    std::unique_ptr<session::TouchToneFeedback> m_touch_tones;
    std::unique_ptr<session::CallSessions> m_call_sessions;
    std::vector<int> m_channel_table;
    CodecLists m_codecs;
    std::vector<TransportEntry> m_transports;
    TransportType m_transport_type = TransportType::kUdp;
    std::vector<in_addr> m_dns_servers;
    std::unique_ptr<sip::SipTls> m_tls;
    // Where requests of objects with a SIP port of their own leave from;
    // before the hooks and the requests, which keep it.
    sip::LocalPortRoutes m_port_routes;
    // Before the stack: it takes the hooks off its sockets as it goes.
    sip::DatagramHooks m_datagram_hooks{m_params, *this};
    // Made by Init when parameter 41 is set, ended by Terminate.
    std::unique_ptr<sip::TunnelEndpoint> m_tunnel;
    SipStack m_sip;
    GatewayPin m_gateway_pin;
    bool m_agc_wanted = false;

    // Engine thread.
    std::thread m_thread;
    std::atomic<std::thread::id> m_thread_id{};
    StartGate m_start_gate;
    std::atomic<bool> m_shutdown{false};
    int m_wake_socket = -1;
    capture::CaptureControl m_capture_control;
    // libre timers (struct tmr), kept out of this header.
    std::unique_ptr<struct tmr> m_engine_timer;
    std::unique_ptr<struct tmr> m_work_timer;
    std::unique_ptr<struct tmr> m_poll_timer;

    // Terminate waits on this for the object count to reach 0.
    std::mutex m_objects_mutex;
    std::condition_variable m_objects_gone;

    // The service's NOTIFYs, out-of-dialog requests and rate header.
    std::unique_ptr<service::ServiceHandlers> m_service;

    // Registrations, subscriptions and network checks with their SIP stack.
    std::unique_ptr<Requests> m_requests;

    // What the engine watches of the kit's datagrams, registered with the
    // kit from Init to Terminate.
    KitDatagramHooks m_kit_hooks;
    std::unique_ptr<NatTraversal> m_nat;

    // Announcing the engine and finding its peers on the local network.
    std::unique_ptr<discovery::ServiceDiscovery> m_discovery;
};

// Milliseconds of a monotonic clock, for object deadlines.
std::int64_t NowMs();

}  // namespace telvane
