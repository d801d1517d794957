#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace telvane {

// The engine parameters 0..64 with their widths, defaults and copy rules.
// Numeric values sit in atomics so that readers outside the engine lock (the
// transport, the trace, the hop probe) see whole values; texts and lists are
// read and written under the engine lock.
class Parameters {
  public:
    static constexpr int kCount = 65;

    enum class Kind : std::uint8_t {
        kNone,      // answers -992 both ways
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

    // SetConfig's copy rules: 0 or -992. Side effects are the engine's.
    int Set(int id, const void* data, int length);
    // GetConfig's copy rules for stored values: 0 or -992. Computed ids
    // answer -992 here; the engine serves them with CopyNumber.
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

// Parameter ids the engine refers to by name.
namespace param {
inline constexpr int kBandwidthClass = 0;
inline constexpr int kEchoMode = 2;
inline constexpr int kEchoOn = 3;
inline constexpr int kGainControl = 4;
inline constexpr int kCodecPreferences = 5;
inline constexpr int kDiscoveryLoaded = 11;
inline constexpr int kDiscoveryOn = 12;
inline constexpr int kAnnouncedName = 13;
inline constexpr int kAnnouncedDescription = 14;
inline constexpr int kServiceType = 15;
inline constexpr int kSipPortMin = 8;
inline constexpr int kUserAgent = 9;
inline constexpr int kRingBackTone = 10;
inline constexpr int kRtpPortMin = 16;
inline constexpr int kTimerT1 = 17;
inline constexpr int kServerCheckOn = 21;
inline constexpr int kServerCheckPrefix = 22;
inline constexpr int kRealmCheckOn = 23;
inline constexpr int kRealm = 24;
inline constexpr int kInstanceId = 25;
inline constexpr int kUserAgentSuffix = 26;
inline constexpr int kBehindNat = 27;
inline constexpr int kBackOffFirstMs = 28;
inline constexpr int kBusyTone = 30;
inline constexpr int kCongestionTone = 31;
inline constexpr int kOfferRateInfo = 32;
inline constexpr int kRateInfoTag = 33;
inline constexpr int kRateHeaderName = 34;
inline constexpr int kStreamTransport = 35;
inline constexpr int kSecureTransport = 36;
inline constexpr int kLanguage = 37;
inline constexpr int kAppendOsVersion = 38;
inline constexpr int kPacketTime = 39;
inline constexpr int kAdvertiseTimer = 40;
inline constexpr int kTunnel = 41;
inline constexpr int kKeepAliveSeconds = 46;
inline constexpr int kLocalAddresses = 47;
inline constexpr int kDnsServers = 48;
inline constexpr int kRequireCallDetail = 49;
inline constexpr int kCallDetailTag = 50;
inline constexpr int kSipPortMax = 51;
inline constexpr int kRtpPortMax = 52;
inline constexpr int kKitLastError = 53;
inline constexpr int kTraceFileOn = 54;
inline constexpr int kTraceFilePath = 55;
inline constexpr int kTraceFileMask = 56;
inline constexpr int kCaptureFile = 57;
inline constexpr int kMicrophoneFollowsWish = 58;
inline constexpr int kScrambling = 59;
inline constexpr int kRecordingFormat = 63;
}  // namespace param

// Default trace file: the program's path with the extension of its file
// name replaced by ".vrx" (appended when the name has none); "log.vrx" when
// the path is unknown. At most 255 characters.
std::string DefaultTraceFileName(const std::string& program_path);

}  // namespace telvane
