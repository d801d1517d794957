#pragma once

#include <cstdint>
#include <string>

#include "media/kit_interfaces.h"

namespace telvane::media {

// One voice channel of the kit and what the engine wants of it. Each setter
// stores the wish and calls the kit only for what changes, so that handlers
// can state the whole wanted state without counting kit calls. While held,
// playout, listening and sending stay off whatever is wanted.
class ChannelContext {
  public:
    ChannelContext(const KitInterfaces& kit, KitLog log) : m_kit(kit), m_log(std::move(log)) {}
    ChannelContext(const ChannelContext&) = delete;
    ChannelContext& operator=(const ChannelContext&) = delete;
    ~ChannelContext() { Delete(); }

    // Deletes any channel first; the wanted state starts over. The channel
    // number, or -1 when the kit gives none.
    int Create();
    int Delete();

    int SetPlayout(bool wanted);
    int SetListening(bool wanted);
    int SetSending(bool wanted);
    int SetHeld(bool held);
    int SetSendDestination(const std::string& address, int port);
    int SetMute(bool on);
    int SetConference(bool on);
    int SetDtmfPayloadType(int type);
    int SetEncryption(bool on);
    // The port the channel receives on; listening restarts on it.
    int SetReceivePort(int port);

    int channel() const { return m_channel; }
    bool has_channel() const { return m_channel >= 0; }
    int receive_port() const { return m_receive_port; }
    bool sending() const { return m_sending; }
    bool listening() const { return m_listening; }
    bool held() const { return m_held; }
    bool muted() const { return m_mute; }
    const std::string& send_address() const { return m_send_address; }
    int send_port() const { return m_send_port; }
    const KitInterfaces& kit() const { return m_kit; }
    void Log(const std::string& line) const;

  private:
    void Reset();
    int ApplyPlayout();
    int ApplySending();

    KitInterfaces m_kit;
    KitLog m_log;
    int m_channel = -1;
    bool m_want_playout = false;
    bool m_want_listening = false;
    bool m_listening = false;
    bool m_want_sending = false;
    bool m_sending = false;
    bool m_encryption = false;
    bool m_held = false;
    bool m_mute = false;
    bool m_conference = false;
    int m_dtmf_payload_type = -1;
    int m_receive_port = 0;
    int m_send_port = 0;
    std::string m_send_address;
};

}  // namespace telvane::media
