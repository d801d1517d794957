/*
 * Stores one Encryption object in the core for the whole kit and lets each channel switch its use
 * on or off.
 */
#include "api/apis.h"
#include "channel/channel.h"

namespace voicekit {

int EncryptionApi::InitEncryption(Encryption* encryption) {
    std::lock_guard api(m_core.ApiMutex());
    m_core.SetEncryption(encryption);
    return 0;
}

int EncryptionApi::SetEncryptionStatus(int channel, bool enable) {
    std::lock_guard api(m_core.ApiMutex());
    auto target = m_core.ChannelOrFail(channel);
    if (!target) return -1;
    // Enabling needs an object registered through InitEncryption; disabling is always accepted.
    if (enable && !m_core.HasEncryption()) return m_core.Fail(kInvalidArgument);
    target->SetEncryption(enable);
    return 0;
}

}  // namespace voicekit
