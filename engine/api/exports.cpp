// The export table: telvane_ord_1 .. telvane_ord_93, each a small forward to
// the engine. Where two ordinals are one export, the second is an alias of
// the first. No exception leaves the library: a failure inside is VRX_FAILED.
#pragma GCC visibility push(default)
#include "telvane/telvane.h"
#pragma GCC visibility pop

#include <exception>

#include "core/engine.h"
#include "events/notifier.h"
#include "requests/fixed_proxy.h"

using telvane::Engine;
using telvane::FixedProxy;
using telvane::FixedProxyCallback;

namespace {

// Runs one forward and turns any exception into VRX_FAILED, so no exception crosses the C
// boundary. The op runs at once, so the lambdas may capture arguments by reference.
template <typename Op>
int Guarded(Op&& op) noexcept {
    try {
        return op();
    } catch (...) {
        return VRX_FAILED;
    }
}

Engine& E() {
    return Engine::Get();
}

// Only the low byte counts: 0x100 gives 0, while 0x101 and -1 both give 1.
int Flag(int value) {
    return (value & 0xFF) != 0 ? 1 : 0;
}

}  // namespace

// GCC's alias attribute makes the declared function another name for a target already defined in
// this translation unit, which is why each alias follows its target.
#define ALIAS(target) __attribute__((alias(#target)))

extern "C" {

// Most exports below follow this pattern: one engine method wrapped in Guarded, with arguments
// passed through.
int telvane_ord_2(VrxNotifyCallback notify) {
    return Guarded([&] { return E().Init(notify); });
}
int telvane_ord_3(void) {
    return Guarded([] { return E().Terminate(); });
}

// The full call entry; ordinals 5, 80 and 4 all end here.
int telvane_ord_81(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                   void* context, const char* user, const char* password, const char* display_name,
                   const char* const* required_extensions) {
    return Guarded([&] {
        return E().Call(out_id, destination, proxy_callback, context, user, password, display_name,
                        required_extensions);
    });
}
// Same as ordinal 81 with a null required-extensions list.
int telvane_ord_5(int* out_id, const char* destination, VrxProxyCallback proxy_callback,
                  void* context, const char* user, const char* password, const char* display_name) {
    return telvane_ord_81(out_id, destination, proxy_callback, context, user, password,
                          display_name, nullptr);
}
int telvane_ord_80(const char* destination, const char* proxy_host, int proxy_port,
                   const char* user, const char* password, const char* display_name,
                   const char* const* required_extensions) {
    // The proxy and the id live only in this stack frame. The new call's id is dropped, so the
    // caller cannot name the call it started.
    FixedProxy proxy{proxy_host, proxy_port};
    int id = 0;
    return telvane_ord_81(&id, destination, &FixedProxyCallback, &proxy, user, password,
                          display_name, required_extensions);
}
// Fixed-proxy form of ordinal 5: ordinal 80 without required extensions.
int telvane_ord_4(const char* destination, const char* proxy_host, int proxy_port, const char* user,
                  const char* password, const char* display_name) {
    return telvane_ord_80(destination, proxy_host, proxy_port, user, password, display_name,
                          nullptr);
}

int telvane_ord_6(int id, int key) {
    return Guarded([&] { return E().TouchTone(id, key); });
}
int telvane_ord_8(const char* digits) {
    return Guarded([&] { return E().PlayTouchTones(digits); });
}
int telvane_ord_7(int key) {
    // Turns one key code into a one-character string for ordinal 8, so key '5' plays "5". The key
    // is cut to a char, and a key of 0 gives an empty string.
    const char digits[2] = {static_cast<char>(key), '\0'};
    return telvane_ord_8(digits);
}
int telvane_ord_9(void) {
    return Guarded([] { return E().StopPlayingTouchTones(); });
}
int telvane_ord_10(int id, int mute) {
    // Flag reduces mute to 0 or 1 before it reaches the engine.
    return Guarded([&] { return E().MuteSpeaker(id, Flag(mute)); });
}
int telvane_ord_11(int id) {
    return Guarded([&] { return E().Hangup(id); });
}
int telvane_ord_12(int id) {
    return Guarded([&] { return E().Ring(id); });
}
int telvane_ord_13(int id) {
    return Guarded([&] { return E().Answer(id); });
}
int telvane_ord_15(int id, int sip_code) {
    return Guarded([&] { return E().Reject(id, sip_code); });
}
// Rejects with SIP status 486 (Busy Here).
int telvane_ord_14(int id) {
    return telvane_ord_15(id, 486);
}
// loop is reduced to 0 or 1 by Flag.
int telvane_ord_16(int id, const char* file_name, int loop) {
    return Guarded([&] { return E().PlayWavFile(id, file_name, Flag(loop)); });
}
int telvane_ord_17(int id) {
    return Guarded([&] { return E().StopPlayingWavFile(id); });
}
int telvane_ord_18(int id) {
    return Guarded([&] { return E().Hold(id); });
}
int telvane_ord_19(int id) {
    return Guarded([&] { return E().Unhold(id); });
}
int telvane_ord_20(int id, const char* destination) {
    return Guarded([&] { return E().Redirect(id, destination); });
}
int telvane_ord_21(int id, const char* destination) {
    return Guarded([&] { return E().TransferBlind(id, destination); });
}
int telvane_ord_22(int id, int other_id) {
    return Guarded([&] { return E().TransferAttended(id, other_id); });
}
int telvane_ord_23(int id) {
    return Guarded([&] { return E().CanTransfer(id); });
}
// Both int arguments are ignored; ordinals 24 and 26 share this body.
int telvane_ord_24(int, int) {
    return Guarded([] { return E().NotSupportedLocked(); });
}
int telvane_ord_26(int, int) ALIAS(telvane_ord_24);
int telvane_ord_25(int id, int enable) {
    return Guarded([&] { return E().AddToConference(id, Flag(enable)); });
}
// The argument is ignored; ordinal 28 is the same export.
int telvane_ord_27(int) {
    return Guarded([] { return E().NotSupportedLocked(); });
}
int telvane_ord_28(int) ALIAS(telvane_ord_27);

// The full subscription entry. Ordinals 85, 92, 91, 30 and 29 and the aliases 63 and 62 all end
// here.
int telvane_ord_86(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, const char* event, const char* mime_type,
                   const char* mime_subtype, int subscription_time, int refresh_interval) {
    return Guarded([&] {
        return E().Subscribe(out_id, proxy_callback, context, user, password, event, mime_type,
                             mime_subtype, subscription_time, refresh_interval);
    });
}
// Ordinal 63 is another name for ordinal 86, so it takes the same ten arguments.
int telvane_ord_63(int*, VrxProxyCallback, void*, const char*, const char*, const char*,
                   const char*, const char*, int, int) ALIAS(telvane_ord_86);
int telvane_ord_85(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   const char* event, const char* mime_type, const char* mime_subtype,
                   int subscription_time, int refresh_interval) {
    // As in ordinal 80, the fixed proxy and the id live only in this frame, and the id is dropped.
    FixedProxy proxy{proxy_host, proxy_port};
    int id = 0;
    return telvane_ord_86(&id, &FixedProxyCallback, &proxy, user, password, event, mime_type,
                          mime_subtype, subscription_time, refresh_interval);
}
int telvane_ord_62(const char*, int, const char*, const char*, const char*, const char*,
                   const char*, int, int) ALIAS(telvane_ord_85);

int telvane_ord_92(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int subscription_time, int refresh_interval) {
    // Subscribes to the event x-account-summary with content type
    // application/x-simple-account-summary.
    return telvane_ord_86(out_id, proxy_callback, context, user, password, "x-account-summary",
                          "application", "x-simple-account-summary", subscription_time,
                          refresh_interval);
}
// Fixed-proxy form of ordinal 92, reached through ordinal 85.
int telvane_ord_91(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int subscription_time, int refresh_interval) {
    return telvane_ord_85(proxy_host, proxy_port, user, password, "x-account-summary",
                          "application", "x-simple-account-summary", subscription_time,
                          refresh_interval);
}
int telvane_ord_30(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password) {
    // Passes subscription time 0 and refresh interval -1 to ordinal 92 as they stand.
    return telvane_ord_92(out_id, proxy_callback, context, user, password, 0, -1);
}
int telvane_ord_29(const char* proxy_host, int proxy_port, const char* user, const char* password) {
    // Same fixed values as ordinal 30, on the fixed-proxy path.
    return telvane_ord_91(proxy_host, proxy_port, user, password, 0, -1);
}

int telvane_ord_31(void) {
    return Guarded([] { return E().GetInputLevel(); });
}
int telvane_ord_32(int id) {
    return Guarded([&] { return E().GetOutputLevel(id); });
}
int telvane_ord_33(void) {
    return Guarded([] { return E().GetECActivity(); });
}
int telvane_ord_34(int id, int mute) {
    // Unlike ordinal 10, mute reaches the engine unreduced, so 0x100 stays 0x100 here.
    return Guarded([&] { return E().MuteMic(id, mute); });
}
int telvane_ord_35(void) {
    return Guarded([] { return E().GetSpeakerVolume(); });
}
int telvane_ord_36(int volume) {
    return Guarded([&] { return E().SetSpeakerVolume(volume); });
}
int telvane_ord_37(int id, float scale) {
    return Guarded([&] { return E().SetOutputVolumeScale(id, scale); });
}
int telvane_ord_38(int id, float* out_scale) {
    return Guarded([&] { return E().GetOutputVolumeScale(id, out_scale); });
}
int telvane_ord_39(void) {
    return Guarded([] { return E().GetMicVolume(); });
}
int telvane_ord_40(int volume) {
    return Guarded([&] { return E().SetMicVolume(volume); });
}
int telvane_ord_41(int wave_in_device, int wave_out_device) {
    return Guarded([&] { return E().SetSoundDevices(wave_in_device, wave_out_device); });
}
int telvane_ord_42(int a, int b) {
    return Guarded([&] { return E().CheckIfAudioIsAvailable(a, b); });
}
int telvane_ord_43(int id, const char* file_name) {
    return Guarded([&] { return E().StartRecordingCall(id, file_name); });
}
int telvane_ord_44(int id) {
    return Guarded([&] { return E().StopRecordingCall(id); });
}
int telvane_ord_45(int id) {
    // Forwards only the id to NotSupportedWithId; ordinal 46 shares this body.
    return Guarded([&] { return E().NotSupportedWithId(id); });
}
int telvane_ord_46(int) ALIAS(telvane_ord_45);
int telvane_ord_47(char* buffer, int buffer_size) {
    return Guarded([&] { return E().GetVersion(buffer, buffer_size); });
}
int telvane_ord_48(int) {
    // Answers VRX_GIPSVE_ERROR without touching the engine, and ordinal 72 shares it. Ordinals 67,
    // 69, 75, 68, 70, 73, 71 and 74 below answer the same way.
    return VRX_GIPSVE_ERROR;
}
int telvane_ord_72(int) ALIAS(telvane_ord_48);
int telvane_ord_49(void) {
    return Guarded([] { return E().GetNofCodecs(); });
}
int telvane_ord_50(int index, VrxCodecInfo* out_codec) {
    return Guarded([&] { return E().GetCodec(index, out_codec); });
}
int telvane_ord_51(int id, VrxRtcpStatistics* out_statistics) {
    return Guarded([&] { return E().GetRtcpStatistics(id, out_statistics); });
}
int telvane_ord_52(int* out_ids, int capacity) {
    return Guarded([&] { return E().ListCalls(out_ids, capacity); });
}
int telvane_ord_53(int id) {
    return Guarded([&] { return E().GetCallStatus(id); });
}
int telvane_ord_54(int parameter, const void* data, int length) {
    return Guarded([&] { return E().SetConfig(parameter, data, length); });
}
int telvane_ord_55(int parameter, void* buffer, int length) {
    return Guarded([&] { return E().GetConfig(parameter, buffer, length); });
}

// The full registration entry; ordinals 87, 57 and 56 all end here.
int telvane_ord_88(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int registration_time, const char* display_name,
                   const char* const* required_extensions, const char* contact_user,
                   const char* contact_host, int contact_port) {
    return Guarded([&] {
        return E().Register(out_id, proxy_callback, context, user, password, registration_time,
                            display_name, required_extensions, contact_user, contact_host,
                            contact_port);
    });
}
int telvane_ord_87(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int registration_time, const char* display_name,
                   const char* const* required_extensions, const char* contact_user,
                   const char* contact_host, int contact_port) {
    // Same fixed-proxy pattern as ordinal 80: the proxy and the id last only for this call, and
    // the id is dropped.
    FixedProxy proxy{proxy_host, proxy_port};
    int id = 0;
    return telvane_ord_88(&id, &FixedProxyCallback, &proxy, user, password, registration_time,
                          display_name, required_extensions, contact_user, contact_host,
                          contact_port);
}
int telvane_ord_57(int* out_id, VrxProxyCallback proxy_callback, void* context, const char* user,
                   const char* password, int registration_time) {
    // Registration with display name, extensions and contact fields null, and contact port 0.
    return telvane_ord_88(out_id, proxy_callback, context, user, password, registration_time,
                          nullptr, nullptr, nullptr, nullptr, 0);
}
int telvane_ord_56(const char* proxy_host, int proxy_port, const char* user, const char* password,
                   int registration_time) {
    return telvane_ord_87(proxy_host, proxy_port, user, password, registration_time, nullptr,
                          nullptr, nullptr, nullptr, 0);
}
int telvane_ord_58(int id) {
    // Ordinal 58 forwards its id to ordinal 11, so it runs Engine::Hangup; ordinal 64 is the same
    // export.
    return telvane_ord_11(id);
}
int telvane_ord_64(int) ALIAS(telvane_ord_58);
int telvane_ord_59(int id, int registration_time) {
    return Guarded([&] { return E().RegisterRefresh(id, registration_time); });
}
int telvane_ord_60(void) {
    return Guarded([] { return E().ProcessEvents(); });
}
// Returns the callback that telvane::CreateNotifier builds. telvane_notify_fd below is exported by
// name, with no ordinal.
VrxNotifyCallback telvane_ord_61(void) {
    return telvane::CreateNotifier();
}
int telvane_notify_fd(void) {
    return telvane::NotifierFd();
}

int telvane_ord_65(int, int, int) {
    // Answers VRX_ERR_NOT_SUPPORTED and ignores its arguments; ordinal 66 shares this body.
    return VRX_ERR_NOT_SUPPORTED;
}
int telvane_ord_66(int, int, int) ALIAS(telvane_ord_65);
int telvane_ord_67(int, int) {
    return VRX_GIPSVE_ERROR;
}
int telvane_ord_69(int, int) ALIAS(telvane_ord_67);
int telvane_ord_75(int, int) ALIAS(telvane_ord_67);
int telvane_ord_68(void) {
    return VRX_GIPSVE_ERROR;
}
int telvane_ord_70(void) ALIAS(telvane_ord_68);
int telvane_ord_73(void) ALIAS(telvane_ord_68);
int telvane_ord_71(const char*, int, int) {
    return VRX_GIPSVE_ERROR;
}
int telvane_ord_74(const char*, int, int) {
    return VRX_GIPSVE_ERROR;
}

int telvane_ord_76(int id, int hook_kind) {
    // Ordinals 76 and 77 differ only in the 0 or 1 they pass as SetMediaProcess's second argument.
    return Guarded([&] { return E().SetMediaProcess(id, 0, hook_kind); });
}
int telvane_ord_77(int id, int hook_kind) {
    return Guarded([&] { return E().SetMediaProcess(id, 1, hook_kind); });
}
int telvane_ord_78(VrxMediaHook hook) {
    return E().SetMediaHook(hook);
}
int telvane_ord_79(VrxEventCallback callback) {
    return Guarded([&] { return E().SetEventCallback(callback); });
}
int telvane_ord_82(int id) {
    return Guarded([&] { return E().CancelTransfer(id); });
}
int telvane_ord_83(VrxCallListener* listener) {
    return Guarded([&] { return E().AddListener(listener); });
}
int telvane_ord_84(VrxCallListener* listener) {
    return Guarded([&] { return E().RemoveListener(listener); });
}
int telvane_ord_90(int* out_id, VrxProxyCallback proxy_callback, void* context) {
    return Guarded([&] { return E().CheckNetwork(out_id, proxy_callback, context); });
}
int telvane_ord_89(const char* proxy_host, int proxy_port) {
    // Same fixed-proxy pattern as ordinal 80, here for the network check.
    FixedProxy proxy{proxy_host, proxy_port};
    int id = 0;
    return telvane_ord_90(&id, &FixedProxyCallback, &proxy);
}
int telvane_ord_93(VrxSipMessageCallback callback) {
    return Guarded([&] { return E().SetSipMessageCallback(callback); });
}

}  // extern "C"
