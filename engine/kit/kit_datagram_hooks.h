#pragma once

#include <sys/socket.h>

#include <functional>

#include "voicekit/datagram_hooks.h"

namespace telvane {

// The engine's one hook object on the kit's socket layer: each part of the
// engine that watches the kit's datagrams sets its slot before Init
// registers the object. The kit calls it from its own threads, so what a
// slot does must be thread-safe and quick.
class KitDatagramHooks final : public voicekit::DatagramHooks {
  public:
    std::function<void(int fd, const sockaddr* address, socklen_t length)> on_bound;

    void OnBound(int fd, const sockaddr* address, socklen_t length) override {
        if (on_bound) on_bound(fd, address, length);
    }
    void OnSent(int, const sockaddr_in&, const sockaddr_in&, const std::uint8_t*,
                std::size_t) override {}
    void OnReceived(int, const sockaddr_in&, const sockaddr_in&, const std::uint8_t*,
                    std::size_t) override {}
};

}  // namespace telvane
