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

// Ids left out are refused both ways.
constexpr std::array<Spec, Parameters::kCount> kSpecs = [] {
    std::array<Spec, Parameters::kCount> specs{};
    specs[VRX_PARAM_BANDWIDTH_CLASS] = Num(4);
    specs[VRX_PARAM_VOICE_ACTIVITY] = {Kind::kDropped, 4, RW};
    specs[VRX_PARAM_ECHO_MODE] = {Kind::kComputed, 4, RW};
    specs[VRX_PARAM_ECHO_ON] = {Kind::kComputed, 4, RW};
    specs[VRX_PARAM_GAIN_CONTROL] = {Kind::kComputed, 4, RW};
    specs[VRX_PARAM_CODEC_PREFERENCES] = Text(256);
    specs[VRX_PARAM_CNAME_FROM_USER] = Num(1);
    specs[VRX_PARAM_SIP_PORT_MIN] = Num(4);
    specs[VRX_PARAM_USER_AGENT] = Text(128);
    specs[VRX_PARAM_RING_BACK_TONE] = Text(256);
    specs[VRX_PARAM_DISCOVERY_LOADED] = {Kind::kComputed, 4, RO};
    specs[VRX_PARAM_DISCOVERY_ON] = Num(1);
    specs[VRX_PARAM_ANNOUNCED_NAME] = Text(64);
    specs[VRX_PARAM_ANNOUNCED_DESCRIPTION] = Text(64, WO);
    specs[VRX_PARAM_SERVICE_TYPE] = {Kind::kServiceType, 15, RW};
    specs[VRX_PARAM_RTP_PORT_MIN] = Num(4);
    specs[VRX_PARAM_TIMER_T1] = Num(4);
    specs[VRX_PARAM_TIMER_T2] = Num(4);
    specs[VRX_PARAM_TIMER_B] = Num(4);
    specs[VRX_PARAM_TIMER_F] = Num(4);
    specs[VRX_PARAM_SERVER_CHECK_ON] = Num(1);
    specs[VRX_PARAM_SERVER_CHECK_PREFIX] = Text(128);
    specs[VRX_PARAM_REALM_CHECK_ON] = Num(1);
    specs[VRX_PARAM_REALM] = Text(64);
    specs[VRX_PARAM_INSTANCE_ID] = Text(65, RO);
    specs[VRX_PARAM_USER_AGENT_SUFFIX] = Text(65);
    specs[VRX_PARAM_BEHIND_NAT] = Num(1);
    specs[VRX_PARAM_BACK_OFF_FIRST_MS] = Num(8);
    specs[VRX_PARAM_BACK_OFF_LARGEST_MS] = Num(8);
    specs[VRX_PARAM_BUSY_TONE] = Text(256);
    specs[VRX_PARAM_CONGESTION_TONE] = Text(256);
    specs[VRX_PARAM_OFFER_RATE_INFO] = Num(1);
    specs[VRX_PARAM_RATE_INFO_TAG] = Text(64);
    specs[VRX_PARAM_RATE_HEADER_NAME] = Text(64);
    specs[VRX_PARAM_STREAM_TRANSPORT] = Num(1);
    specs[VRX_PARAM_SECURE_TRANSPORT] = Num(1);
    specs[VRX_PARAM_LANGUAGE] = Text(8);
    specs[VRX_PARAM_APPEND_OS_VERSION] = Num(1);
    specs[VRX_PARAM_PACKET_TIME] = Num(4);
    specs[VRX_PARAM_ADVERTISE_TIMER] = Num(1);
    specs[VRX_PARAM_TUNNEL] = Num(1);
    specs[VRX_PARAM_TUNNEL_HOST] = Text(64);
    specs[VRX_PARAM_TUNNEL_PORT] = Num(2);
    specs[VRX_PARAM_TUNNEL_FLAG] = Num(1);
    specs[VRX_PARAM_SECOND_TUNNEL_HOST] = Text(64);
    specs[VRX_PARAM_KEEP_ALIVE_SECONDS] = Num(4);
    specs[VRX_PARAM_LOCAL_ADDRESSES] = {Kind::kAddressList, 0, RO};
    specs[VRX_PARAM_DNS_SERVERS] = {Kind::kAddressList, 0, RW};
    specs[VRX_PARAM_REQUIRE_CALL_DETAIL] = Num(1);
    specs[VRX_PARAM_CALL_DETAIL_TAG] = Text(64);
    specs[VRX_PARAM_SIP_PORT_MAX] = Num(4);
    specs[VRX_PARAM_RTP_PORT_MAX] = Num(4);
    specs[VRX_PARAM_KIT_LAST_ERROR] = {Kind::kComputed, 4, RO};
    specs[VRX_PARAM_TRACE_FILE_ON] = Num(1, WO);
    specs[VRX_PARAM_TRACE_FILE_PATH] = Text(256, WO);
    specs[VRX_PARAM_TRACE_FILE_MASK] = Num(4, WO);
    specs[VRX_PARAM_CAPTURE_FILE] = Text(256);
    specs[VRX_PARAM_MICROPHONE_FOLLOWS_MUTE] = Num(1);
    specs[VRX_PARAM_SCRAMBLING] = Num(4);
    specs[VRX_PARAM_COMPACT_HEADERS] = Num(1);
    specs[VRX_PARAM_ANNEX_A] = Num(4);
    specs[VRX_PARAM_ANNEX_B] = Num(4);
    specs[VRX_PARAM_RECORDING_FORMAT] = Num(1);
    specs[VRX_PARAM_KEEP_ALIVE_TTL] = Num(4);
    specs[VRX_PARAM_TLS_CA_FILE] = Text(256);
    return specs;
}();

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
        {VRX_PARAM_CNAME_FROM_USER, 1},
        {VRX_PARAM_SIP_PORT_MIN, 5060},
        {VRX_PARAM_RTP_PORT_MIN, 10000},
        {VRX_PARAM_TIMER_T1, 500},
        {VRX_PARAM_TIMER_T2, 4000},
        {VRX_PARAM_TIMER_B, 32000},
        {VRX_PARAM_TIMER_F, 32000},
        {VRX_PARAM_BACK_OFF_FIRST_MS, 15000},
        {VRX_PARAM_BACK_OFF_LARGEST_MS, 120000},
        {VRX_PARAM_APPEND_OS_VERSION, 1},
        {VRX_PARAM_ADVERTISE_TIMER, 1},
        {VRX_PARAM_REQUIRE_CALL_DETAIL, 1},
        {VRX_PARAM_ANNEX_A, 2},
        {VRX_PARAM_ANNEX_B, 2},
        {VRX_PARAM_RECORDING_FORMAT, 1},
    };
    for (const auto& [id, value] : numbers) m_numbers[id].store(value);
    const std::pair<int, const char*> texts[] = {
        {VRX_PARAM_USER_AGENT, "Cisco ATA 186 SN/"},
        {VRX_PARAM_RING_BACK_TONE, "440+480;2;4"},
        {VRX_PARAM_SERVICE_TYPE, "vdclient"},
        {VRX_PARAM_BUSY_TONE, "480+620;0.5;0.5"},
        {VRX_PARAM_CONGESTION_TONE, "480+620;0.25;0.25"},
        {VRX_PARAM_RATE_INFO_TAG, "x-rate-info"},
        {VRX_PARAM_RATE_HEADER_NAME, "X-Rate-Info"},
        {VRX_PARAM_LANGUAGE, "en"},
        {VRX_PARAM_TUNNEL_HOST, "127.0.0.1"},
        {VRX_PARAM_SECOND_TUNNEL_HOST, "127.0.0.1"},
        {VRX_PARAM_CALL_DETAIL_TAG, "x-call-detail"},
    };
    for (const auto& [id, text] : texts) m_texts[id] = text;
    m_texts[VRX_PARAM_TRACE_FILE_PATH] = DefaultTraceFileName(ProgramPath());
}

const Parameters::Spec& Parameters::SpecOf(int id) {
    return kSpecs[static_cast<std::size_t>(id)];
}

void Parameters::SetText(int id, std::string text) {
    m_texts[id] = std::move(text);
}

int Parameters::Set(int id, const void* data, int length) {
    if (length < 0 || !Valid(id)) return VRX_FAILED;
    const Spec& spec = SpecOf(id);
    if (spec.kind == Kind::kNone || spec.access == kReadOnly || spec.kind == Kind::kComputed) {
        // Ids 2 to 4 are served by the engine, not stored here.
        return VRX_FAILED;
    }
    if (length > 0 && !data) return VRX_FAILED;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    switch (spec.kind) {
        case Kind::kDropped:
            return 0;
        case Kind::kNumber: {
            if (length == 0) return VRX_FAILED;
            std::int64_t value = FromLittleEndian(
                bytes, std::min<std::size_t>(static_cast<std::size_t>(length), spec.size));
            if (id == VRX_PARAM_RTP_PORT_MIN) value &= ~std::int64_t{1};
            if (id == VRX_PARAM_RTP_PORT_MAX && value != 0) value |= 1;
            // Widths below 8 read back as the signed value of their bytes.
            if (spec.size == 4) value = static_cast<std::int32_t>(value);
            if (spec.size == 2) value = static_cast<std::uint16_t>(value);
            if (spec.size == 1) value = static_cast<std::uint8_t>(value);
            m_numbers[id].store(value, std::memory_order_relaxed);
            return 0;
        }
        case Kind::kText: {
            if (static_cast<std::size_t>(length) + 1 > spec.size) return VRX_FAILED;
            std::string text(reinterpret_cast<const char*>(bytes),
                             static_cast<std::size_t>(length));
            text.resize(std::strlen(text.c_str()));
            if (id == VRX_PARAM_SERVER_CHECK_PREFIX || id == VRX_PARAM_REALM) {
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
            return VRX_FAILED;
    }
}

int Parameters::SetServiceType(const void* data, int length) {
    const auto* text = static_cast<const char*>(data);
    std::string name;
    for (int i = 0; i < length && text[i] != '\0' && name.size() < 14; ++i) {
        // ASCII alone, whatever the host's locale counts as a letter: the
        // label goes into DNS names.
        const char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            name.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                   (c == '-' && !name.empty())) {
            name.push_back(c);
        }
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    if (!name.empty()) m_texts[VRX_PARAM_SERVICE_TYPE] = std::move(name);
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
    if (length <= 0 || !buffer) return VRX_FAILED;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::memset(out, 0, static_cast<std::size_t>(length));
    const std::size_t count = std::min<std::size_t>(width, static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i));
    }
    return 0;
}

int Parameters::Get(int id, void* buffer, int length) const {
    if (length <= 0 || !buffer || !Valid(id)) return VRX_FAILED;
    const Spec& spec = SpecOf(id);
    if (spec.kind == Kind::kNone || spec.access == kWriteOnly || spec.kind == Kind::kComputed) {
        return VRX_FAILED;
    }
    switch (spec.kind) {
        case Kind::kDropped:
            return CopyNumber(0, spec.size, buffer, length);
        case Kind::kNumber: {
            const std::int64_t value = Number(id);
            if (id == VRX_PARAM_KEEP_ALIVE_SECONDS) {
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
            if (static_cast<std::size_t>(length) < text.size() + 1) return VRX_FAILED;
            std::memset(buffer, 0, static_cast<std::size_t>(length));
            std::memcpy(buffer, text.c_str(), text.size());
            return 0;
        }
        case Kind::kAddressList: {
            auto* out = static_cast<char*>(buffer);
            out[0] = '\0';
            if (id == VRX_PARAM_LOCAL_ADDRESSES) return 0;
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
            return VRX_FAILED;
    }
}

}  // namespace telvane
