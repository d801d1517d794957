#include <cstdio>
#include <cstring>

#include "api/apis.h"

namespace voicekit {

namespace {
constexpr char kVersionText[] = "voicekit 1.0.0 (G.711, RFC 4733, RFC 3389, speexdsp VQE)";
}

int BaseApi::Init() { return m_core.Init(); }
int BaseApi::Terminate() { return m_core.Terminate(); }

int BaseApi::GetVersion(char* version, int length) {
    if (version == nullptr || length < static_cast<int>(sizeof(kVersionText))) {
        return m_core.Error().Fail(kInvalidArgument);
    }
    std::memcpy(version, kVersionText, sizeof(kVersionText));
    return 0;
}

int BaseApi::GetNoOfChannels() { return KitCore::kMaxChannels; }
int BaseApi::LastError() { return m_core.Error().Get(); }

int BaseApi::CreateChannel() { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::DeleteChannel(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::SetLocalReceiver(int, int, int, const char*, const char*) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int BaseApi::SetSendDestination(int, int, const char*, int, int) {
    return m_core.Error().Fail(kNotSupportedYet);
}
int BaseApi::StartListen(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::StopListen(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::StartPlayout(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::StopPlayout(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::StartSend(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::StopSend(int) { return m_core.Error().Fail(kNotSupportedYet); }
int BaseApi::SetConferenceStatus(int, bool, bool, bool) {
    return m_core.Error().Fail(kNotSupportedYet);
}

}  // namespace voicekit
