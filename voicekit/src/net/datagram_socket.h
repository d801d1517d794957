#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "voicekit/datagram_hooks.h"
#include "voicekit/types.h"

namespace voicekit {

// The kit's only way onto the network: a non-blocking UDP socket whose binds,
// sends and receives pass the installed hooks.
class DatagramSocket {
  public:
    using HookSlot = std::atomic<DatagramHooks*>;
    using EncryptionSlot = std::atomic<Encryption*>;

    // Binds to address:port (IPv4, network order inside address); null on
    // failure with errno kept.
    static std::unique_ptr<DatagramSocket> Bind(const sockaddr_in& address, const HookSlot& hooks);
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    int Fd() const { return m_fd; }
    const sockaddr_in& Local() const { return m_local; }

    // Answers the bytes sent, or -1.
    long SendTo(const std::uint8_t* data, std::size_t length, const sockaddr_in& destination);
    // Answers the bytes received (0 for an empty datagram), or -1 when nothing
    // is waiting.
    long ReceiveFrom(std::uint8_t* buffer, std::size_t capacity, sockaddr_in& source);

  private:
    DatagramSocket(int fd, const sockaddr_in& local, const HookSlot& hooks)
        : m_fd(fd), m_local(local), m_hooks(hooks) {}

    int m_fd;
    sockaddr_in m_local;
    const HookSlot& m_hooks;
};

}  // namespace voicekit
