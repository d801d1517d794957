/*
 * Keeps one kit voice channel together with what the engine wants of it and what was last applied.
 * Create and Delete bracket the channel's life, and both clear the wanted state through Reset.
 * Every setter returns -1 when no channel exists; all but SetReceivePort record the wish before
 * the kit call. Playout and sending combine their wish with the hold flag in ApplyPlayout and
 * ApplySending, so SetHeld only flips the flag and re-applies both. A missing kit interface makes
 * the call yield -1, but the recorded wish stays.
 */
#include "media/channel_context.h"

#include "media/kit_format.h"

namespace telvane::media {

// With no log sink set, lines are dropped.
void ChannelContext::Log(const std::string& line) const {
    if (m_log) m_log(line);
}

// Clears wishes and applied flags but leaves m_channel alone; Create and Delete set it themselves
// before calling this.
void ChannelContext::Reset() {
    m_want_playout = m_want_listening = m_listening = false;
    m_want_sending = m_sending = m_encryption = false;
    m_held = m_mute = m_conference = false;
    m_dtmf_payload_type = -1;
    m_receive_port = m_send_port = 0;
    m_send_address.clear();
}

int ChannelContext::Create() {
    Delete();
    // A missing base interface counts as a failed create.
    m_channel = m_kit.base ? m_kit.base->CreateChannel() : -1;
    // The kit's raw answer is logged before any negative value is folded to -1.
    Log(Format("GIPSVE_CreateChannel() returns %d", m_channel));
    if (m_channel < 0) m_channel = -1;
    Reset();
    return m_channel;
}

// Returns -1 with no channel; otherwise the kit's delete result, and the object ends with no
// channel and a reset state whatever that result is.
int ChannelContext::Delete() {
    if (m_channel < 0) return -1;
    // Encryption is switched off on the kit before the channel goes.
    if (m_encryption && m_kit.encryption) m_kit.encryption->SetEncryptionStatus(m_channel, false);
    std::uint32_t refused = 0;
    // The refused-packet count is reported only when the query succeeds (0) and the count is
    // non-zero.
    if (m_kit.rtp_rtcp && m_kit.rtp_rtcp->GetRefusedPackets(m_channel, refused) == 0 && refused) {
        Log(Format("Channel %d dropped %u media packets from other hosts than the far end",
                   m_channel, refused));
    }
    Log(Format("GIPSVE_DeleteChannel(%d)", m_channel));
    const int result = m_kit.base ? m_kit.base->DeleteChannel(m_channel) : -1;
    m_channel = -1;
    Reset();
    return result;
}

int ChannelContext::ApplyPlayout() {
    if (m_channel < 0) return -1;
    // Unlike ApplySending, this always calls the kit, even when nothing changed.
    const bool start = m_want_playout && !m_held;
    int result = -1;
    if (m_kit.base) {
        result = start ? m_kit.base->StartPlayout(m_channel) : m_kit.base->StopPlayout(m_channel);
    }
    Log(Format("GIPSVE_%s(%d) -> %d", start ? "StartPlayout" : "StopPlayout", m_channel, result));
    return result;
}

int ChannelContext::ApplySending() {
    if (m_channel < 0) return -1;
    const bool effective = m_want_sending && !m_held;
    // Skips the kit when the effective state already matches; e.g. held with sending wanted gives
    // effective false, so a second SetHeld(true) makes no send call.
    if (effective == m_sending) return 0;
    int result = -1;
    if (m_kit.base) {
        result = effective ? m_kit.base->StartSend(m_channel) : m_kit.base->StopSend(m_channel);
    }
    Log(Format("GIPSVE_%s(%d) -> %d (%d)", effective ? "StartSend" : "StopSend", m_channel, result,
               m_kit.LastError()));
    // The flag follows the effective wish even when the kit call failed, so a repeat of the same
    // wish does not call the kit again.
    m_sending = effective;
    return result;
}

int ChannelContext::SetPlayout(bool wanted) {
    if (m_channel < 0) return -1;
    m_want_playout = wanted;
    return ApplyPlayout();
}

int ChannelContext::SetListening(bool wanted) {
    if (m_channel < 0) return -1;
    m_want_listening = wanted;
    // Listening is weighed against the hold flag only here; SetHeld does not re-evaluate it.
    const bool effective = wanted && !m_held;
    if (effective == m_listening) return 0;
    int result = -1;
    if (m_kit.base) {
        result = effective ? m_kit.base->StartListen(m_channel) : m_kit.base->StopListen(m_channel);
    }
    Log(Format("GIPSVE_%s(%d) -> %d", effective ? "StartListen" : "StopListen", m_channel, result));
    m_listening = effective;
    // After each stop the stored receive port is handed to the kit again; with no port yet (0)
    // this is skipped.
    if (!effective && m_receive_port != 0) {
        const int again =
            m_kit.base ? m_kit.base->SetLocalReceiver(m_channel, m_receive_port, -1) : -1;
        Log(Format("GIPSVE_SetRecPort(%d,%d) -> %d", m_channel, m_receive_port, again));
    }
    return result;
}

int ChannelContext::SetSending(bool wanted) {
    if (m_channel < 0) return -1;
    m_want_sending = wanted;
    return ApplySending();
}

int ChannelContext::SetHeld(bool held) {
    if (m_channel < 0) return -1;
    m_held = held;
    const int playout = ApplyPlayout();
    const int sending = ApplySending();
    // Playout's failure is reported first; otherwise the sending result, which is 0 when sending
    // did not need to change.
    return playout < 0 ? playout : sending;
}

int ChannelContext::SetSendDestination(const std::string& address, int port) {
    if (m_channel < 0) return -1;
    // The new address and port are stored before the kit call, so after a failure a repeat with
    // the same values returns 0 without trying again.
    if (address == m_send_address && port == m_send_port) return 0;
    m_send_address = address;
    m_send_port = port;
    const bool was_sending = m_sending;
    // Sending is paused around the change and resumed afterwards; the stop and restart results are
    // not checked.
    if (was_sending && m_kit.base) m_kit.base->StopSend(m_channel);
    const int result =
        m_kit.base ? m_kit.base->SetSendDestination(m_channel, port, address.c_str(), -1, -1) : -1;
    Log(Format("GIPSVE_SetSendDestination(%d,%d,%s) -> %d (%d)", m_channel, port, address.c_str(),
               result, m_kit.LastError()));
    if (was_sending && m_kit.base) m_kit.base->StartSend(m_channel);
    return result;
}

int ChannelContext::SetMute(bool on) {
    if (m_channel < 0) return -1;
    m_mute = on;
    const int result = m_kit.volume ? m_kit.volume->SetInputMute(m_channel, on) : -1;
    Log(Format("GIPSVE_MuteMic(%d,%d) returns %d", m_channel, on ? 1 : 0, result));
    return result;
}

int ChannelContext::SetConference(bool on) {
    if (m_channel < 0) return -1;
    m_conference = on;
    return m_kit.base ? m_kit.base->SetConferenceStatus(m_channel, on, false, false) : -1;
}

int ChannelContext::SetDtmfPayloadType(int type) {
    if (m_channel < 0) return -1;
    // Values outside 0..255 wrap when narrowed to the kit's byte.
    m_dtmf_payload_type = type;
    return m_kit.dtmf
               ? m_kit.dtmf->SetSendDTMFPayloadType(m_channel, static_cast<unsigned char>(type))
               : -1;
}

int ChannelContext::SetEncryption(bool on) {
    if (m_channel < 0) return -1;
    m_encryption = on;
    return m_kit.encryption ? m_kit.encryption->SetEncryptionStatus(m_channel, on) : -1;
}

int ChannelContext::SetReceivePort(int port) {
    if (m_channel < 0) return -1;
    const int result = m_kit.base ? m_kit.base->SetLocalReceiver(m_channel, port, -1) : -1;
    Log(Format("GIPSVE_SetRecPort(%d,%d) -> %d", m_channel, port, result));
    // The port is kept only on success, so a failed bind leaves the previous port in place.
    if (result >= 0) m_receive_port = port;
    return result;
}

}  // namespace telvane::media
