#pragma once

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>

#include "audio/frame.h"
#include "channel/channel.h"

// One listening, playing channel whose far end is 127.0.0.1, fed datagrams
// from there as the kit's network thread would, and pulled by the audio
// side after each so that what was stored is decoded too.
inline void FeedChannel(bool rtcp, const std::uint8_t* data, std::size_t size) {
    static voicekit::DatagramSocket::HookSlot hooks{nullptr};
    static voicekit::DatagramSocket::EncryptionSlot encryption{nullptr};
    static voicekit::Channel* channel = [] {
        auto* made = new voicekit::Channel(0, hooks, encryption);
        made->SetListening(true);
        made->SetPlaying(true);
        made->SetSendDestination(4000, "127.0.0.1", 4001);
        return made;
    }();
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_port = htons(rtcp ? 4001 : 4000);
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    channel->OnDatagram(rtcp, data, size, source);
    std::int16_t frame[voicekit::kFrameSamples];
    channel->ProducePlayout(frame);
    (void)channel->Statistics();
}
