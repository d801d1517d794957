#include "params/parameters.h"

#include <arpa/inet.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace telvane {
namespace {

using Kind = Parameters::Kind;
using Spec = Parameters::Spec;
constexpr auto RW = Parameters::kReadWrite;
constexpr auto RO = Parameters::kReadOnly;
constexpr auto WO = Parameters::kWriteOnly;

constexpr Spec Num(std::uint16_t width, Parameters::Access access = RW) {
    return {Kind::kNumber, width, access};
}
constexpr Spec Text(std::uint16_t size, Parameters::Access access = RW) {
    return {Kind::kText, size, access};
}

constexpr std::array<Spec, Parameters::kCount> kSpecs = {{
    Num(4),                        // 0 bandwidth class
    {Kind::kDropped, 4, RW},       // 1
    {Kind::kComputed, 4, RW},      // 2 echo-canceller mode (kit)
    {Kind::kComputed, 4, RW},      // 3 echo canceller on (kit)
    {Kind::kComputed, 4, RW},      // 4 gain control (kit)
    Text(256),                     // 5 codec preferences
    Num(1),                        // 6 CNAME from the user name
    {Kind::kNone, 0, RW},          // 7
    Num(4),                        // 8 SIP port minimum
    Text(128),                     // 9 User-Agent
    Text(256),                     // 10 ring-back tone
    {Kind::kComputed, 4, RO},      // 11 discovery library loaded
    Num(1),                        // 12 discovery on
    Text(64),                      // 13 announced name
    Text(64, WO),                  // 14 announced description
    {Kind::kServiceType, 15, RW},  // 15 service type
    Num(4),                        // 16 RTP port minimum
    Num(4),                        // 17 T1
    Num(4),                        // 18 T2
    Num(4),                        // 19 timer B
    Num(4),                        // 20 timer F
    Num(1),                        // 21 server check
    Text(128),                     // 22 server prefix
    Num(1),                        // 23 realm check
    Text(64),                      // 24 realm
    Text(65, RO),                  // 25 instance id
    Text(65),                      // 26 User-Agent suffix
    Num(1),                        // 27 behind NAT
    Num(8),                        // 28 first back-off
    Num(8),                        // 29 largest back-off
    Text(256),                     // 30 busy tone
    Text(256),                     // 31 congestion tone
    Num(1),                        // 32 add rate tag to Supported
    Text(64),                      // 33 rate option tag
    Text(64),                      // 34 rate header name
    Num(1),                        // 35 stream transport
    Num(1),                        // 36 secure transport
    Text(8),                       // 37 language
    Num(1),                        // 38 append OS version
    Num(4),                        // 39 ptime
    Num(1),                        // 40 advertise "timer"
    Num(1),                        // 41 tunnel
    Text(64),                      // 42 tunnel host
    Num(2),                        // 43 tunnel port
    Num(1),                        // 44 tunnel flag
    Text(64),                      // 45 second tunnel host
    Num(4),                        // 46 keep-alive seconds
    {Kind::kAddressList, 0, RO},   // 47 local addresses
    {Kind::kAddressList, 0, RW},   // 48 DNS servers
    Num(1),                        // 49 add Require tag
    Text(64),                      // 50 Require tag
    Num(4),                        // 51 SIP port maximum
    Num(4),                        // 52 RTP port maximum
    {Kind::kComputed, 4, RO},      // 53 kit last error
    Num(1, WO),                    // 54 trace file on
    Text(256, WO),                 // 55 trace file path
    Num(4, WO),                    // 56 trace file mask
    Text(256),                     // 57 capture file
    Num(1),                        // 58 microphone follows MuteMic
    Num(4),                        // 59 scrambling
    Num(1),                        // 60 compact headers
    Num(4),                        // 61 annexa
    Num(4),                        // 62 annexb
    Num(1),                        // 63 recording format
    Num(4),                        // 64 keep-alive TTL
}};

std::string ProgramPath() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return {};
    return std::string(path, static_cast<std::size_t>(length));
}

std::int64_t FromLittleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    return static_cast<std::int64_t>(value);
}

}  // namespace

std::string DefaultTraceFileName(const std::string& program_path) {
    if (program_path.empty()) return "log.vrx";
    const std::size_t slash = program_path.rfind('/');
    const std::size_t dot = program_path.rfind('.');
    std::string name = program_path;
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        name.resize(dot);
    }
    name += ".vrx";
    return name.size() > 255 ? "log.vrx" : name;
}

Parameters::Parameters() {
    const std::pair<int, std::int64_t> numbers[] = {
        {6, 1},      {8, 5060},   {16, 10000}, {17, 500},    {18, 4000},
        {19, 32000}, {20, 32000}, {28, 15000}, {29, 120000}, {38, 1},
        {40, 1},     {49, 1},     {61, 2},     {62, 2},      {63, 1},
    };
    for (const auto& [id, value] : numbers) m_numbers[id].store(value);
    const std::pair<int, const char*> texts[] = {
        {9, "Cisco ATA 186 SN/"},  {10, "440+480;2;4"},
        {15, "vdclient"},          {30, "480+620;0.5;0.5"},
        {31, "480+620;0.25;0.25"}, {33, "x-rate-info"},
        {34, "X-Rate-Info"},       {37, "en"},
        {42, "127.0.0.1"},         {45, "127.0.0.1"},
        {50, "x-call-detail"},
    };
    for (const auto& [id, text] : texts) m_texts[id] = text;
    m_texts[param::kTraceFilePath] = DefaultTraceFileName(ProgramPath());
}

const Parameters::Spec& Parameters::SpecOf(int id) {
    return kSpecs[static_cast<std::size_t>(id)];
}

void Parameters::SetText(int id, std::string text) {
    m_texts[id] = std::move(text);
}

int Parameters::Set(int id, const void* data, int length) {
    if (length < 0 || !Valid(id)) return -992;
    const Spec& spec = SpecOf(id);
    if (spec.kind == Kind::kNone || spec.access == kReadOnly || spec.kind == Kind::kComputed) {
        // Ids 2 to 4 are served by the engine, not stored here.
        return -992;
    }
    if (length > 0 && !data) return -992;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    switch (spec.kind) {
        case Kind::kDropped:
            return 0;
        case Kind::kNumber: {
            if (length == 0) return -992;
            std::int64_t value = FromLittleEndian(
                bytes, std::min<std::size_t>(static_cast<std::size_t>(length), spec.size));
            if (id == param::kRtpPortMin) value &= ~std::int64_t{1};
            if (id == param::kRtpPortMax && value != 0) value |= 1;
            // Widths below 8 read back as the signed value of their bytes.
            if (spec.size == 4) value = static_cast<std::int32_t>(value);
            if (spec.size == 2) value = static_cast<std::uint16_t>(value);
            if (spec.size == 1) value = static_cast<std::uint8_t>(value);
            m_numbers[id].store(value, std::memory_order_relaxed);
            return 0;
        }
        case Kind::kText: {
            if (static_cast<std::size_t>(length) + 1 > spec.size) return -992;
            std::string text(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(length));
            text.resize(std::strlen(text.c_str()));
            if (id == param::kServerCheckPrefix || id == param::kRealm) {
                for (char& c : text)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            m_texts[id] = std::move(text);
            return 0;
        }
        case Kind::kServiceType:
            return SetServiceType(data, length);
        case Kind::kAddressList:
            SetAddressList(data, length);
            return 0;
        default:
            return -992;
    }
}

int Parameters::SetServiceType(const void* data, int length) {
    const auto* text = static_cast<const char*>(data);
    std::string name;
    for (int i = 0; i < length && text[i] != '\0' && name.size() < 14; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalpha(c)) {
            name.push_back(static_cast<char>(std::tolower(c)));
        } else if (std::isdigit(c) || (c == '-' && !name.empty())) {
            name.push_back(static_cast<char>(c));
        }
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    if (!name.empty()) m_texts[param::kServiceType] = std::move(name);
    return 0;
}

void Parameters::SetAddressList(const void* data, int length) {
    m_dns_servers.clear();
    const auto* text = static_cast<const char*>(data);
    std::size_t start = 0;
    const std::size_t end = static_cast<std::size_t>(length);
    while (start <= end && m_dns_servers.size() < 16) {
        std::size_t comma = start;
        while (comma < end && text[comma] != ',') ++comma;
        std::string piece(text + start, std::min<std::size_t>(comma - start, 31));
        piece.resize(std::strlen(piece.c_str()));
        in_addr address{};
        if (inet_pton(AF_INET, piece.c_str(), &address) == 1) m_dns_servers.push_back(address);
        start = comma + 1;
    }
}

int Parameters::CopyNumber(std::int64_t value, std::size_t width, void* buffer, int length) {
    if (length <= 0 || !buffer) return -992;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, static_cast<std::size_t>(length));
    const std::size_t count = std::min<std::size_t>(width, static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
    return 0;
}

int Parameters::Get(int id, void* buffer, int length) const {
    if (length <= 0 || !buffer || !Valid(id)) return -992;
    const Spec& spec = SpecOf(id);
    if (spec.kind == Kind::kNone || spec.access == kWriteOnly || spec.kind == Kind::kComputed) {
        return -992;
    }
    switch (spec.kind) {
        case Kind::kDropped:
            return CopyNumber(0, spec.size, buffer, length);
        case Kind::kNumber: {
            const std::int64_t value = Number(id);
            if (id == param::kKeepAliveSeconds) {
                // The profile's value is signed: extend its sign through the buffer.
                std::memset(buffer, value < 0 ? 0xFF : 0, static_cast<std::size_t>(length));
                const auto wide = static_cast<std::uint64_t>(value);
                const std::size_t count =
                    std::min<std::size_t>(8, static_cast<std::size_t>(length));
                for (std::size_t i = 0; i < count; ++i) {
                    static_cast<std::uint8_t*>(buffer)[i] =
                        static_cast<std::uint8_t>(wide >> (8 * i));
                }
                return 0;
            }
            return CopyNumber(value, spec.size, buffer, length);
        }
        case Kind::kText:
        case Kind::kServiceType: {
            const std::string& text = m_texts[id];
            if (static_cast<std::size_t>(length) < text.size() + 1) return -992;
            std::memset(buffer, 0, static_cast<std::size_t>(length));
            std::memcpy(buffer, text.c_str(), text.size());
            return 0;
        }
        case Kind::kAddressList: {
            auto* out = static_cast<char*>(buffer);
            out[0] = '\0';
            if (id == param::kLocalAddresses) return 0;
            std::size_t used = 0;
            for (const in_addr& address : m_dns_servers) {
                char dotted[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, &address, dotted, sizeof dotted);
                const std::size_t needed = std::strlen(dotted) + (used ? 1 : 0) + 1;
                if (used + needed > static_cast<std::size_t>(length)) break;
                if (used) out[used++] = ',';
                std::memcpy(out + used, dotted, std::strlen(dotted) + 1);
                used += std::strlen(dotted);
            }
            return 0;
        }
        default:
            return -992;
    }
}

}  // namespace telvane
