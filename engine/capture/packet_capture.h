#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "capture/capture_clock.h"

namespace telvane::capture {

// The library's packet capture: one file at a time, every datagram of the
// library written to it as one record while it runs.
//
// Record is called from every thread that moves datagrams (the engine
// thread, the voice kit's threads); Start, Stop and Path from the engine's
// operations and its capture control. All of them take the capture lock, so
// records never interleave; while no capture runs, Record costs one flag
// test.
class PacketCapture {
  public:
    static PacketCapture& Get();

    PacketCapture() = default;
    ~PacketCapture();
    PacketCapture(const PacketCapture&) = delete;
    PacketCapture& operator=(const PacketCapture&) = delete;

    // Ends a running capture, then starts one into the file at path (see
    // OpenCaptureFile) and writes the file header. False when the file
    // cannot be opened: nothing is captured then.
    bool Start(const std::string& path);
    void Stop();
    // The running capture's file as a full path; empty when none runs.
    std::string Path() const;

    bool capturing() const { return m_capturing.load(std::memory_order_relaxed); }

    // One datagram as it went over the wire. An address of 0.0.0.0 (a socket
    // bound to every interface) is written as this machine's address: the
    // loopback address toward a loopback peer, else the one Start fixed.
    void Record(const sockaddr_in& source, const sockaddr_in& destination,
                const std::uint8_t* payload, std::size_t length) {
        if (capturing()) Write(source, destination, payload, length);
    }

  private:
    void Write(sockaddr_in source, sockaddr_in destination, const std::uint8_t* payload,
               std::size_t length);
    // False when the file was left with part of a record at its end.
    bool WriteLocked(sockaddr_in source, sockaddr_in destination, const std::uint8_t* payload,
                     std::size_t length);
    void CloseLocked();
    in_addr LocalAddressFacing(const sockaddr_in& peer) const;

    mutable std::mutex m_lock;
    std::atomic<bool> m_capturing{false};
    int m_fd = -1;
    off_t m_end = 0;  // where the next record goes: the end of the last whole one
    std::string m_path;
    CaptureClock m_clock;
    // The capture's local address, found once at Start: records never cost
    // a system call or a byte per peer, whoever sends to the library.
    in_addr m_local_address{};
};

}  // namespace telvane::capture
