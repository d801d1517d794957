#pragma once

#include "voicekit/datagram_hooks.h"

namespace telvane {

// The engine's hooks on the voice kit's sockets (RTP, RTCP and media
// keep-alives): every datagram they carry goes to the packet capture. Called
// on the kit's threads; holds no engine state, so it outlives every kit.
class KitDatagramHooks final : public voicekit::DatagramHooks {
  public:
    static KitDatagramHooks& Get();

    void OnBound(int fd, const sockaddr* address, socklen_t length) override;
    void OnSent(int fd, const sockaddr_in& local, const sockaddr_in& destination,
                const std::uint8_t* data, std::size_t length) override;
    void OnReceived(int fd, const sockaddr_in& source, const sockaddr_in& local,
                    const std::uint8_t* data, std::size_t length) override;
};

}  // namespace telvane
