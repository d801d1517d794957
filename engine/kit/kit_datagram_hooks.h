#pragma once

#include <sys/socket.h>

#include <functional>

#include "capture/packet_capture.h"
#include "voicekit/datagram_hooks.h"

namespace telvane {

// The engine's one hook object on the kit's socket layer: each part of the
// engine that watches the kit's datagrams sets its slot before Init
// registers the object. The kit calls it from its own threads, so what a
// slot does must be thread-safe and quick. Every datagram the kit sends or
// receives (RTP, RTCP, media keep-alives) goes to the packet capture.
class KitDatagramHooks final : public voicekit::DatagramHooks {
  public:
    std::function<void(int fd, const sockaddr* address, socklen_t length)> on_bound;

    void OnBound(int fd, const sockaddr* address, socklen_t length) override {
        if (on_bound) on_bound(fd, address, length);
    }
    void OnSent(int, const sockaddr_in& local, const sockaddr_in& destination,
                const std::uint8_t* data, std::size_t length) override {
        capture::PacketCapture::Get().Record(local, destination, data, length);
    }
    void OnReceived(int, const sockaddr_in& source, const sockaddr_in& local,
                    const std::uint8_t* data, std::size_t length) override {
        capture::PacketCapture::Get().Record(source, local, data, length);
    }
};

}  // namespace telvane
