/*
 * Builds the handler that drives the VoIP engine and brings the engine up. The constructor loads
 * the engine library named by the brand, sets up proxy selection from the primary and backup SIP
 * proxy settings, and binds the wake-up, proxy-notice and show-message events. Init pushes brand
 * and user settings into the engine, calls the engine's Init, and only after that succeeds applies
 * the audio settings and attaches the listener. Terminate reverses this, optionally pumping a
 * caller's callback while the engine shuts down. A single owned handler is created lazily by
 * GetVoipHandler and can be replaced or deleted.
 */
#include <wx/defs.h>
#include <wx/filefn.h>
#include <chrono>
#include <ctime>
#include <future>

#include "brand/global_settings.h"
#include "core/gui_signals.h"
#include "core/program_events.h"
#include "core/settings_access.h"
#include "core/string_resource.h"
#include "core/voip_handler.h"
#include "trace/log_directory.h"
#include "trace/trace_log.h"

namespace {

// The product name the engine checks servers and realms against.
constexpr char kProductName[] = "Varnistrale";
// wxWidgets message-box style flags (an OK button and an information icon), carried in the
// show-message event's extra long.
constexpr long kMessageStyle = wxOK | wxICON_INFORMATION;

// The one handler that GetVoipHandler hands out; it is empty until the first call or after
// DeleteVoipHandler.
std::unique_ptr<spVoipHandler> g_voip_handler;

// A brand value that reads completely as a decimal integer.
bool ReadWholeInteger(const wxString& text, long& value) {
    // ToLong fails unless the whole text parses, so "12x" is rejected; the empty check keeps an
    // absent brand value from counting as a number.
    return !text.empty() && text.ToLong(&value, 10);
}

}  // namespace

// m_engine's initializer reads m_brand, so m_brand must be constructed first, and C++ orders that
// by declaration order in the class, not by this list.
spVoipHandler::spVoipHandler(BrandLookup brand)
    : m_brand(std::move(brand)),
      m_engine(std::make_unique<spEngineApi>(m_brand("ENGINE_DLL_NAME").utf8_string())),
      m_proxy([](int index) {
          spProxySetting setting;
          // Index 0 reads the primary proxy's settings; every other index reads the backup's.
          const bool primary = index == 0;
          setting.enabled =
              SettingBool(primary ? SID_ENABLE_DEFAULT_SIP_PROXY : SID_ENABLE_BACKUP_SIP_PROXY);
          setting.host = SettingText(primary ? SID_SIP_PROXY : SID_SIP_PROXY2);
          setting.port = SettingInt(primary ? SID_SIP_PROXY_PORT : SID_SIP_PROXY2_PORT);
          return setting;
      }) {
    BindListener();
    Bind(spEVT_ENGINE_WAKEUP, &spVoipHandler::OnEngineWakeUp, this);
    Bind(spEVT_PROXY_NOTICE, &spVoipHandler::OnProxyNoticeEvent, this);
    Bind(spEVT_SHOW_MESSAGE, &spVoipHandler::OnShowMessageEvent, this);
    GetGuiSignals().m_sig_sound_devices.connect(
        sigc::mem_fun(*this, &spVoipHandler::OnSoundDevicesChanged));
}

// The wake-up target is cleared only if it still points at this handler, so a newer handler that
// took over is left alone.
spVoipHandler::~spVoipHandler() {
    spVoipHandler* self = this;
    s_wake_up_target.compare_exchange_strong(self, nullptr);
    // Wake-ups still queued for this handler must not run after it.
    DeletePendingEvents();
}

int spVoipHandler::SetIntParameter(int id, int value) {
    // The engine takes each parameter as raw bytes plus a length; here the length is that of an
    // int.
    return m_engine->SetConfig(id, &value, sizeof value);
}

int spVoipHandler::SetTextParameter(int id, const wxString& text) {
    // The UTF-8 buffer must outlive the SetConfig call, which reads its bytes; the length passed
    // excludes the terminating null.
    const wxScopedCharBuffer bytes = text.utf8_str();
    return m_engine->SetConfig(id, bytes.data(), static_cast<int>(bytes.length()));
}

// Everything set before m_engine->Init below is configuration the engine reads at start-up, so
// this order of steps must hold.
bool spVoipHandler::Init() {
    // A nonzero last-known-good setting starts proxy selection at the backup (index 1).
    m_proxy.SetCurrentIndex(SettingInt(SID_LAST_KNOWN_GOOD_PROXY) != 0 ? 1 : 0);

    // For example, brand values "Phone", "2" and "7" give "Phone 2.7 SN/".
    const wxString user_agent =
        m_brand("USER_AGENT") + " " + m_brand("VERSION_NO") + "." + m_brand("BUILD_NO") + " SN/";
    SetTextParameter(VRX_PARAM_USER_AGENT, user_agent);
    SetIntParameter(VRX_PARAM_MICROPHONE_FOLLOWS_MUTE,
                    static_cast<int>(SettingInt(SID_DELAY_VOICE_ENABLED)));

    // Annex B is handled before annex A.
    const struct {
        const char* key;
        const char* name;
        int parameter;
    } annexes[] = {{"ANNEX_B", "B", VRX_PARAM_ANNEX_B}, {"ANNEX_A", "A", VRX_PARAM_ANNEX_A}};
    for (const auto& annex : annexes) {
        const wxString value = m_brand(annex.key);
        // The raw brand value is traced even when it is not used.
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Engine Init: Annex %s is set to %s", annex.name, value.utf8_str().data());
        long number = 0;
        // Only a value that reads wholly as a decimal integer is sent; otherwise the engine keeps
        // its own setting.
        if (ReadWholeInteger(value, number)) {
            trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                        "Engine Init: Setting Annex %s to %d", annex.name,
                        static_cast<int>(number));
            SetIntParameter(annex.parameter, static_cast<int>(number));
        }
    }

    const wxString language = SettingText(SID_LANGUAGE);
    // An empty language or codec list leaves the engine's default in place.
    if (!language.empty()) SetTextParameter(VRX_PARAM_LANGUAGE, language);
    const wxString codecs = SettingText(SID_CODEC_PREFERENCES);
    if (!codecs.empty()) SetTextParameter(VRX_PARAM_CODEC_PREFERENCES, codecs);

    // The engine is told to check servers and the realm against kProductName.
    SetIntParameter(VRX_PARAM_SERVER_CHECK_ON, 1);
    SetTextParameter(VRX_PARAM_SERVER_CHECK_PREFIX, kProductName);
    SetIntParameter(VRX_PARAM_REALM_CHECK_ON, 1);
    SetTextParameter(VRX_PARAM_REALM, kProductName);
    SetIntParameter(VRX_PARAM_OFFER_RATE_INFO, 1);
    SetIntParameter(VRX_PARAM_REQUIRE_CALL_DETAIL, 1);

    long scrambling = 0;
    // A missing or non-numeric brand value falls back to 3.
    if (!ReadWholeInteger(m_brand("CHAOS_SETTING"), scrambling)) scrambling = 3;
    SetIntParameter(VRX_PARAM_SCRAMBLING, static_cast<int>(scrambling));

    if (SettingBool(SID_ENABLE_TRACE)) {
        g_trace_log.Enable(true);
        EnableEngineTrace(true);
        // Packet capture starts only when tracing is also on; -1 means no call.
        if (SettingBool(SID_ENABLE_PCP_TRACE)) EnablePacketCapture(true, -1);
    }
    // Fixed port ranges are set only when automatic assignment is off; SetUdpPorts sends nothing
    // if any port is outside 0–65535.
    if (!SettingBool(SID_AUTO_PORT_ASSIGNMENT)) {
        SetUdpPorts(SettingInt(SID_CONTROL_UDP_PORT), SettingInt(SID_CONTROL_UDP_PORT2),
                    SettingInt(SID_VOICE_UDP_PORT), SettingInt(SID_VOICE_UDP_PORT2));
    }

    // The brand's SIP transport: UDP unless it says TCP or TLS; TLS may name
    // a CA file trusted besides the system's store.
    const wxString transport = m_brand("SIP_TRANSPORT").Upper();
    // The comparison runs on the upper-cased text, so "tls" also matches; any other value leaves
    // the engine's transport unchanged.
    if (transport == "TCP" || transport == "TLS") {
        const bool secure = transport == "TLS";
        trace_print(g_trace_log, TRACE_VOIP, 0, "Engine Init: SIP over %s",
                    transport.utf8_str().data());
        SetIntParameter(VRX_PARAM_STREAM_TRANSPORT, 1);
        SetIntParameter(VRX_PARAM_SECURE_TRANSPORT, secure ? 1 : 0);
        const wxString ca_file = m_brand("SIP_TLS_CA_FILE");
        if (secure && !ca_file.empty()) SetTextParameter(VRX_PARAM_TLS_CA_FILE, ca_file);
    }

    // The wake-up target is published before Init, since the callback handed to Init looks it up.
    s_wake_up_target.store(this);
    int result = m_engine->Init(&spVoipHandler::EngineWakeUpCallback);
    // Only this one failure gets a retry; any other nonzero result falls through to the failure
    // return below.
    if (result == VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Engine Init: Failed to allocate port in range. Revert back to auto port "
                    "assignment...");
        // Auto assignment is stored back into the settings, so later runs no longer ask for the
        // rejected ranges.
        g_settings.SetBool(SID_AUTO_PORT_ASSIGNMENT, true);
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                    "spVoipHandler::SetUdpPorts: Control Port=[%d, %d] Voice Port=[%d, %d]", 0, 0,
                    0, 0);
        // All four range bounds are reset to 0 before the second Init.
        SetIntParameter(VRX_PARAM_SIP_PORT_MIN, 0);
        SetIntParameter(VRX_PARAM_SIP_PORT_MAX, 0);
        SetIntParameter(VRX_PARAM_RTP_PORT_MIN, 0);
        SetIntParameter(VRX_PARAM_RTP_PORT_MAX, 0);
        result = m_engine->Init(&spVoipHandler::EngineWakeUpCallback);
        if (result == 0) {
            // The notice is queued rather than shown here; OnShowMessageEvent later hands the text
            // and kMessageStyle to m_present_message.
            auto* message = new wxThreadEvent(spEVT_SHOW_MESSAGE, 0);
            message->SetString(GetStringResource().Get("ID_STR_FAILED_TO_ALLOCATE_UDP_PORTS"));
            message->SetExtraLong(kMessageStyle);
            QueueEvent(message);
        }
    }
    // This is reached both when the first Init fails for another reason and when the retry also
    // fails.
    if (result != 0) {
        trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                    "Failed to initialize engine, return code=%d (%s)", result,
                    GetResultCodeName(result));
        return false;
    }

    SetEchoCancellation(SettingBool(SID_ENABLE_AEC));
    SetIntParameter(VRX_PARAM_GAIN_CONTROL, SettingBool(SID_ENABLE_AGC) ? 1 : 0);
    SetIntParameter(VRX_PARAM_VOICE_ACTIVITY, SettingBool(SID_ENABLE_VAD) ? 1 : 0);
    // Only 0 to 3 are sent; any other stored value leaves the engine's bandwidth class as it is.
    const long bandwidth = SettingInt(SID_BANDWIDTH);
    if (bandwidth >= 0 && bandwidth <= 3)
        SetIntParameter(VRX_PARAM_BANDWIDTH_CLASS, static_cast<int>(bandwidth));
    // The listener is attached only after a successful Init, and Terminate detaches it first.
    m_engine->AddListener(&m_listener);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "VoipHandler initialized.");
    return true;
}

void spVoipHandler::EnableEngineTrace(bool on) {
    if (on) {
        // The name is the log directory, "GUI", the current time in seconds, then "ENGINE.log", so
        // each run writes a new file.
        const wxString file = wxString::FromUTF8(g_log_directory) + "GUI" +
                              wxString::Format("%lld", static_cast<long long>(std::time(nullptr))) +
                              "ENGINE" + ".log";
        SetTextParameter(VRX_PARAM_TRACE_FILE_PATH, file);
        SetIntParameter(VRX_PARAM_TRACE_FILE_MASK,
                        static_cast<int>(SettingInt(SID_ENGINE_LOG_LEVEL)));
    }
    // The on/off flag goes to the engine as a single byte, not as an int through SetIntParameter;
    // turning off leaves the path and mask as set before.
    const unsigned char flag = on ? 1 : 0;
    m_engine->SetConfig(VRX_PARAM_TRACE_FILE_ON, &flag, 1);
}

void spVoipHandler::EnablePacketCapture(bool on, int call_id) {
    if (on) {
        // The timestamped name is kept in m_capture_file so that a later stop can rename the file.
        m_capture_file = wxString::FromUTF8(g_log_directory) + "CALL" +
                         wxString::Format("%lld", static_cast<long long>(std::time(nullptr))) +
                         ".cap";
        SetTextParameter(VRX_PARAM_CAPTURE_FILE, m_capture_file);
        return;
    }
    // An empty file name stops capture.
    m_engine->SetConfig(VRX_PARAM_CAPTURE_FILE, "", 0);
    // With a call id, the capture is renamed to "<call_id>.cap" in the log directory, replacing
    // any file of that name.
    if (call_id != -1 && !m_capture_file.empty()) {
        const wxString kept =
            wxString::FromUTF8(g_log_directory) + wxString::Format("%d", call_id) + ".cap";
        wxRenameFile(m_capture_file, kept, true);
    }
}

// On sets the mode to 0 and the on value to 2; off only sets the on value to 0 and leaves the
// mode.
void spVoipHandler::SetEchoCancellation(bool on) {
    if (on) {
        SetIntParameter(VRX_PARAM_ECHO_MODE, 0);
        SetIntParameter(VRX_PARAM_ECHO_ON, 2);
    } else {
        SetIntParameter(VRX_PARAM_ECHO_ON, 0);
    }
}

void spVoipHandler::SetAgc(bool on) {
    SetIntParameter(VRX_PARAM_GAIN_CONTROL, on ? 1 : 0);
}

void spVoipHandler::SetVad(bool on) {
    SetIntParameter(VRX_PARAM_VOICE_ACTIVITY, on ? 1 : 0);
}

// Out-of-range values are ignored, the same 0–3 rule that Init uses.
void spVoipHandler::SetBandwidth(long value) {
    if (value >= 0 && value <= 3)
        SetIntParameter(VRX_PARAM_BANDWIDTH_CLASS, static_cast<int>(value));
}

void spVoipHandler::SetUdpPorts(long control_first, long control_last, long voice_first,
                                long voice_last) {
    // One bad port rejects the whole call, so no range is set.
    for (long port : {control_first, control_last, voice_first, voice_last})
        if (port < 0 || port > 65535) return;
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "spVoipHandler::SetUdpPorts: Control Port=[%d, %d] Voice Port=[%d, %d]",
                static_cast<int>(control_first), static_cast<int>(control_last),
                static_cast<int>(voice_first), static_cast<int>(voice_last));
    SetIntParameter(VRX_PARAM_SIP_PORT_MIN, static_cast<int>(control_first));
    SetIntParameter(VRX_PARAM_SIP_PORT_MAX, static_cast<int>(control_last));
    SetIntParameter(VRX_PARAM_RTP_PORT_MIN, static_cast<int>(voice_first));
    SetIntParameter(VRX_PARAM_RTP_PORT_MAX, static_cast<int>(voice_last));
}

void spVoipHandler::OnShowMessageEvent(wxThreadEvent& event) {
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_NOTICE,
                "spVoipHandler::OnShowMessageEvent: %s", event.GetString().utf8_str().data());
    // Without a presenter set, the message is only traced.
    if (m_present_message) m_present_message(event.GetString(), event.GetExtraLong());
}

bool spVoipHandler::Terminate(const std::function<void()>& while_waiting) {
    // The listener is detached first so that no engine events reach it during the hang-up and
    // shutdown below.
    m_engine->RemoveListener(&m_listener);
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL,
                "Terminating any unfinished calls...");
    // -1 means no call is active.
    if (m_call_slot != -1) Hangup(m_call_slot);
    Unregister();
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Calling engine Terminate...");
    int result = 0;
    if (!while_waiting) {
        result = m_engine->Terminate();
    } else {
        // With a callback, the engine's Terminate runs on another thread while this thread calls
        // while_waiting about every 20 ms until it returns.
        auto ended = std::async(std::launch::async, [this] { return m_engine->Terminate(); });
        while (ended.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
            while_waiting();
        result = ended.get();
    }
    trace_print(g_trace_log, TRACE_VOIP, TRACE_LEVEL_ESSENTIAL, "Terminate: engine returns %d(%s)",
                result, GetResultCodeName(result));
    // Success means the engine returned 0.
    return result == 0;
}

spVoipHandler& GetVoipHandler() {
    if (!g_voip_handler) {
        // The brand lookup reads each key from the global settings.
        g_voip_handler = std::make_unique<spVoipHandler>(
            [](const wxString& key) { return GetGlobalSettings()->Get(key); });
    }
    return *g_voip_handler;
}

void SetVoipHandler(std::unique_ptr<spVoipHandler> handler) {
    // The given handler replaces the current one, and the old one is destroyed.
    g_voip_handler = std::move(handler);
}

void DeleteVoipHandler() {
    // The next GetVoipHandler call creates a fresh handler.
    g_voip_handler.reset();
}
