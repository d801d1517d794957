#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/arrival_clock.h"
#include "voicekit/datagram_hooks.h"
#include "voicekit/types.h"

namespace voicekit {

// The largest datagram the kit takes in: one Ethernet frame's payload.
inline constexpr std::size_t kMaxDatagramBytes = 1500;

// The kit's only way onto the network: a non-blocking UDP socket whose binds,
// sends and receives pass the installed hooks.
class DatagramSocket {
  public:
    using HookSlot = std::atomic<DatagramHooks*>;
    using EncryptionSlot = std::atomic<Encryption*>;

    // Binds to address:port (IPv4, network order inside address); null on
    // failure with errno kept. `read_clock` reads the clocks that arrival
    // stamps are converted with; null for the system's.
    static std::unique_ptr<DatagramSocket> Bind(const sockaddr_in& address, const HookSlot& hooks,
                                                ClockReading read_clock = nullptr);
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    int Fd() const { return m_fd; }
    const sockaddr_in& Local() const { return m_local; }

    // Answers the bytes sent, or -1.
    long SendTo(const std::uint8_t* data, std::size_t length, const sockaddr_in& destination);
    // One datagram as ReceiveMany hands it over.
    struct Received {
        std::uint8_t data[kMaxDatagramBytes];
        std::size_t length;  // 0 for an empty datagram or one too large
        sockaddr_in source;
        // When the datagram reached this machine, on the monotonic clock:
        // whoever reads it later still learns when it came. Never later
        // than its read; the time of reading when the real-time clock was
        // stepped meanwhile (see ArrivalClock).
        std::int64_t arrival_us;
    };
    // Takes up to `count` waiting datagrams with one system call; answers
    // how many, fewer than `count` once nothing more is waiting, or -1 when
    // nothing was (or on an error, which this clears).
    int ReceiveMany(Received* datagrams, int count);

  private:
    DatagramSocket(int fd, const sockaddr_in& local, const HookSlot& hooks, ClockReading read_clock)
        : m_fd(fd), m_local(local), m_hooks(hooks), m_arrivals(read_clock) {}

    int m_fd;
    sockaddr_in m_local;
    const HookSlot& m_hooks;
    ArrivalClock m_arrivals;
};

// Keeps the kernel's stamping of arrivals switched on while it lives. When
// no socket on the machine has asked for stamps, the first to ask has them
// switched on a little later by a kernel worker, and a datagram that comes
// in between is stamped only when it is read. Held from the kit's Init, the
// switch is long done when a call's first packet comes, and it stays on
// between calls, whose sockets come and go.
class ArrivalStamping {
  public:
    ArrivalStamping();
    ~ArrivalStamping();
    ArrivalStamping(const ArrivalStamping&) = delete;
    ArrivalStamping& operator=(const ArrivalStamping&) = delete;

  private:
    int m_fd;
};

}  // namespace voicekit
