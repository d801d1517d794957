#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "telvane/telvane.h"

namespace telvane {

// The engine parameters (VrxParameter) with their widths, defaults and copy rules.
// Numeric values sit in atomics so that readers outside the engine lock (the
// transport, the trace, the hop probe) see whole values; texts and lists are
// read and written under the engine lock.
class Parameters {
  public:
    static constexpr int kCount = VRX_PARAM_COUNT;

    enum class Kind : std::uint8_t {
        kNone,      // refused both ways
        kNumber,    // little-endian integer of `size` bytes
        kText,      // zero-terminated text in a field of `size` bytes
        kDropped,   // accepted and forgotten; reads 0
        kComputed,  // served by the engine (kit state, library facts)
        kServiceType,
        kAddressList,
    };
    enum Access : std::uint8_t { kReadWrite, kReadOnly, kWriteOnly };

    struct Spec {
        Kind kind;
        std::uint16_t size;
        Access access;
    };

    Parameters();

    static const Spec& SpecOf(int id);
    static bool Valid(int id) { return id >= 0 && id < kCount; }

    // SetConfig's copy rules: VRX_SUCCESS or VRX_FAILED. Side effects are the engine's.
    int Set(int id, const void* data, int length);
    // GetConfig's copy rules for stored values: VRX_SUCCESS or VRX_FAILED.
    // Computed ids are refused here; the engine serves them with CopyNumber.
    int Get(int id, void* buffer, int length) const;
    // Copies a computed numeric value as GetConfig does for numbers.
    static int CopyNumber(std::int64_t value, std::size_t width, void* buffer, int length);

    std::int64_t Number(int id) const { return m_numbers[id].load(std::memory_order_relaxed); }
    std::int32_t Int(int id) const { return static_cast<std::int32_t>(Number(id)); }
    bool Flag(int id) const { return Number(id) != 0; }
    const std::string& Text(int id) const { return m_texts[id]; }
    const std::vector<in_addr>& DnsServers() const { return m_dns_servers; }

    // Values the engine itself writes (instance id, codec result, T1, NAT flag).
    void SetNumber(int id, std::int64_t value) {
        m_numbers[id].store(value, std::memory_order_relaxed);
    }
    void SetText(int id, std::string text);

  private:
    int SetServiceType(const void* data, int length);
    void SetAddressList(const void* data, int length);

    std::array<std::atomic<std::int64_t>, kCount> m_numbers{};
    std::array<std::string, kCount> m_texts;
    std::vector<in_addr> m_dns_servers;
};

// Default trace file: the program's path with the extension of its file
// name replaced by ".vrx" (appended when the name has none); "log.vrx" when
// the path is unknown. At most 255 characters.
std::string DefaultTraceFileName(const std::string& program_path);

}  // namespace telvane
