#include <cstring>

#include "base/libre.h"
#include "core/engine.h"
#include "requests/requests.h"
#include "trace/trace.h"

namespace telvane {

void Engine::ApplyCodecPreferences() {
    std::int64_t bandwidth = m_params.Number(VRX_PARAM_BANDWIDTH_CLASS);
    const std::string text = m_codecs.ApplyPreferences(m_kit.get(), static_cast<int>(bandwidth),
                                                       m_params.Text(VRX_PARAM_CODEC_PREFERENCES));
    m_params.SetText(VRX_PARAM_CODEC_PREFERENCES, text);
}

int Engine::SetKitEchoCanceller() {
    const bool on = m_params.Int(VRX_PARAM_ECHO_ON) != 0;
    const int mode = m_params.Int(VRX_PARAM_ECHO_MODE);
    const int result = m_kit ? m_kit->SetEcStatus(on, mode) : -1;
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetECStatus(%d,%d) -> %d",
           m_params.Int(VRX_PARAM_ECHO_ON), mode, result);
    return result;
}

void Engine::ApplyKitSettingsAtInit() {
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetECStatus(0,EC_AEC)");
    SetKitEchoCanceller();
    // Gain control asked for before Init is applied now that the kit exists.
    if (m_kit && m_agc_wanted) {
        const int result = m_kit->SetAgcStatus(true);
        TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetAGCStatus(%d) -> %d", 1, result);
    }
    ApplyMediaScrambling();
}

void Engine::ApplyMediaScrambling() {
    if (!m_kit || (m_params.Int(VRX_PARAM_SCRAMBLING) & 2) == 0) return;
    const media::KitInterfaces kit = m_kit->MediaInterfaces();
    if (!kit.encryption) return;
    // Channels made from now on switch it on; clearing the bit later leaves
    // it with the kit for the channels that still use it.
    const int result = kit.encryption->InitEncryption(&m_scramble_call);
    TV_LOG(0, VRX_TRACE_VOICE_KIT, "RTP and RTCP scrambled by the kit's external encryption (%d)",
           result);
}

int Engine::SetConfig(int id, const void* data, int length) {
    std::lock_guard guard(m_lock);
    TV_LOG(0, VRX_TRACE_API, "SetConfig(%d,...", id);
    if (length < 0 || !Parameters::Valid(id)) return VRX_FAILED;
    if (length > 0 && !data) return VRX_FAILED;

    // The kit's own settings: stored here, applied to the kit when it exists;
    // a kit that refuses is reported, not hidden.
    if (id == VRX_PARAM_ECHO_MODE || id == VRX_PARAM_ECHO_ON || id == VRX_PARAM_GAIN_CONTROL) {
        if (length == 0) return VRX_FAILED;
        std::int32_t value = 0;
        std::memcpy(&value, data,
                    std::min<std::size_t>(sizeof value, static_cast<std::size_t>(length)));
        if (id == VRX_PARAM_GAIN_CONTROL) {
            m_agc_wanted = value != 0;
            if (!m_kit) return VRX_SUCCESS;
            const int result = m_kit->SetAgcStatus(value != 0);
            TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_SetAGCStatus(%d) -> %d", value != 0, result);
            return result < 0 ? VRX_GIPSVE_ERROR : VRX_SUCCESS;
        }
        if (id == VRX_PARAM_ECHO_MODE && value != 0 && value != 1) return VRX_SUCCESS;
        if (m_params.Number(id) == value) return VRX_SUCCESS;
        m_params.SetNumber(id, value);
        if (!m_kit) return VRX_SUCCESS;
        return SetKitEchoCanceller() < 0 ? VRX_GIPSVE_ERROR : VRX_SUCCESS;
    }

    const std::int64_t old_number = m_params.Number(id);
    const int result = m_params.Set(id, data, length);
    if (result != 0) return result;
    // Asked of hooks that cannot be had, it would pass unseen: SIP plain and
    // direct. Refused, and the value stays as it was.
    if (m_datagram_hooks.Wants(id) && DatagramHooksMissing()) {
        m_params.SetNumber(id, old_number);
        TV_LOG(0, VRX_TRACE_ESSENTIAL, "SetConfig(%d): no SIP datagram hooks with libre %s", id,
               sys_libre_version_get());
        return VRX_ERR_NOT_SUPPORTED;
    }
    ApplyParameterSideEffects(id, old_number);
    return VRX_SUCCESS;
}

discovery::Settings Engine::DiscoverySettings() const {
    discovery::Settings settings;
    settings.enabled = m_params.Flag(VRX_PARAM_DISCOVERY_ON);
    settings.name = m_params.Text(VRX_PARAM_ANNOUNCED_NAME);
    settings.description = m_params.Text(VRX_PARAM_ANNOUNCED_DESCRIPTION);
    settings.type_label = m_params.Text(VRX_PARAM_SERVICE_TYPE);
    return settings;
}

void Engine::ApplyParameterSideEffects(int id, std::int64_t /*old_number*/) {
    switch (id) {
        case VRX_PARAM_BANDWIDTH_CLASS:
            if (initialised()) {
                if (static_cast<std::uint32_t>(m_params.Int(id)) >= 4) m_params.SetNumber(id, 0);
                ApplyCodecPreferences();
            }
            break;
        case VRX_PARAM_CODEC_PREFERENCES:
            if (initialised()) ApplyCodecPreferences();
            break;
        case VRX_PARAM_TRACE_FILE_ON:
        case VRX_PARAM_TRACE_FILE_PATH:
            trace::Trace::Get().ReopenFile(m_params.Flag(VRX_PARAM_TRACE_FILE_ON),
                                           m_params.Text(VRX_PARAM_TRACE_FILE_PATH));
            break;
        case VRX_PARAM_USER_AGENT:
        case VRX_PARAM_USER_AGENT_SUFFIX:
        case VRX_PARAM_APPEND_OS_VERSION:
        case VRX_PARAM_ADVERTISE_TIMER:
        case VRX_PARAM_LANGUAGE:
            // Built once the engine thread has its stack; from then on at once.
            if (initialised() && m_requests) m_requests->ApplyProfile();
            break;
        case VRX_PARAM_SCRAMBLING:
            if (initialised()) ApplyMediaScrambling();
            break;
        case VRX_PARAM_CAPTURE_FILE:
            // Before Init the path waits for it.
            if (initialised()) ApplyCaptureParameter();
            break;
        case VRX_PARAM_TRACE_FILE_MASK:
            trace::Trace::Get().SetFileMask(static_cast<std::uint32_t>(m_params.Int(id)));
            break;
        case VRX_PARAM_DISCOVERY_ON:
        case VRX_PARAM_ANNOUNCED_NAME:
        case VRX_PARAM_ANNOUNCED_DESCRIPTION:
        case VRX_PARAM_SERVICE_TYPE:
            if (initialised()) m_discovery->Reconfigure(DiscoverySettings());
            break;
        default:
            // The SIP profile and scrambling settings are read where they
            // are used.
            break;
    }
}

int Engine::GetConfig(int id, void* buffer, int length) {
    std::lock_guard guard(m_lock);
    if (length <= 0 || !buffer || !Parameters::Valid(id)) return VRX_FAILED;
    switch (id) {
        case VRX_PARAM_ECHO_MODE:
        case VRX_PARAM_ECHO_ON:
        case VRX_PARAM_GAIN_CONTROL: {
            std::int64_t value;
            bool on = false;
            int mode = m_params.Int(VRX_PARAM_ECHO_MODE);
            if (id == VRX_PARAM_GAIN_CONTROL) {
                value = m_kit && m_kit->GetAgcStatus(on) >= 0 ? on : m_agc_wanted;
            } else if (m_kit && m_kit->GetEcStatus(on, mode) >= 0) {
                value = id == VRX_PARAM_ECHO_MODE ? mode : on;
            } else {
                value = id == VRX_PARAM_ECHO_MODE ? mode : m_params.Int(VRX_PARAM_ECHO_ON) != 0;
            }
            return Parameters::CopyNumber(value, 4, buffer, length);
        }
        case VRX_PARAM_DISCOVERY_LOADED:
            return Parameters::CopyNumber(m_discovery->available() ? 1 : 0, 4, buffer, length);
        case VRX_PARAM_KIT_LAST_ERROR:
            return Parameters::CopyNumber(m_kit ? m_kit->LastError() : -1, 4, buffer, length);
        default:
            return m_params.Get(id, buffer, length);
    }
}

}  // namespace telvane
