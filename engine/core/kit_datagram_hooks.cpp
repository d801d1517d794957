#include "core/kit_datagram_hooks.h"

#include "capture/packet_capture.h"

namespace telvane {

KitDatagramHooks& KitDatagramHooks::Get() {
    static KitDatagramHooks* const hooks = new KitDatagramHooks;
    return *hooks;
}

void KitDatagramHooks::OnBound(int, const sockaddr*, socklen_t) {}

void KitDatagramHooks::OnSent(int, const sockaddr_in& local, const sockaddr_in& destination,
                              const std::uint8_t* data, std::size_t length) {
    capture::PacketCapture::Get().Record(local, destination, data, length);
}

void KitDatagramHooks::OnReceived(int, const sockaddr_in& source, const sockaddr_in& local,
                                  const std::uint8_t* data, std::size_t length) {
    capture::PacketCapture::Get().Record(source, local, data, length);
}

}  // namespace telvane
