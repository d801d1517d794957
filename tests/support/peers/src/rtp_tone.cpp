/*
 * Sends a sine tone as an RTP stream of PCMU packets, for tests that need real audio on a call.
 * The constructor renders one second of tone at 8000 Hz, encodes it to mu-law with libsndfile into
 * memory, and binds a UDP socket on a port the kernel picks. Start then spawns a thread that sends
 * one 160-sample packet every 20 ms to the given address until destruction. SdpAudioOf reads the
 * audio address and port from an SDP body, for use as that destination.
 */
#include "peers/rtp_tone.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sndfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>
#include <stdexcept>

namespace peers {
namespace {

constexpr int kRate = 8000;
// 160 samples at 8000 Hz make 20 ms per packet.
constexpr int kPacketSamples = 160;

// libsndfile writing into memory.
struct MemoryFile {
    std::vector<uint8_t> bytes;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) {
    return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size());
}

// SEEK_END counts from the bytes written so far.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const sf_count_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? file->position
                                                 : Length(user);
    file->position = base + offset;
    return file->position;
}

sf_count_t Read(void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Write(const void* data, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Writing past the end grows the buffer, and writing after a seek back overwrites in place.
    const auto end = static_cast<std::size_t>(file->position + count);
    if (file->bytes.size() < end) file->bytes.resize(end);
    std::memcpy(file->bytes.data() + file->position, data, static_cast<std::size_t>(count));
    file->position += count;
    return count;
}

sf_count_t Tell(void* user) {
    return static_cast<MemoryFile*>(user)->position;
}

void PutBig(uint8_t* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * (bytes - 1 - i)));
}

}  // namespace

std::vector<uint8_t> EncodeMuLaw(const std::vector<int16_t>& samples) {
    MemoryFile memory;
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    // Raw format has no header, so the result is one mu-law byte per sample: 8000 samples give
    // 8000 bytes.
    info.format = SF_FORMAT_RAW | SF_FORMAT_ULAW;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) throw std::runtime_error("libsndfile cannot encode mu-law");
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return memory.bytes;
}

SdpAudio SdpAudioOf(const std::string& sdp) {
    SdpAudio audio;
    std::istringstream lines(sdp);
    std::string line;
    bool in_audio = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("m=", 0) == 0) {
            in_audio = line.rfind("m=audio ", 0) == 0;
            if (in_audio) audio.port = static_cast<uint16_t>(std::stoi(line.substr(8)));
        } else if (line.rfind("c=IN IP4 ", 0) == 0 && (in_audio || audio.ip.empty())) {
            audio.ip = line.substr(9, line.find('/', 9) - 9);
        }
    }
    // Without an audio port the address is cleared too, so callers can treat an empty ip as no
    // audio.
    if (audio.port == 0) audio.ip.clear();
    return audio;
}

RtpTone::RtpTone(const std::string& ip, double tone_hz) {
    std::vector<int16_t> samples(kRate);
    for (int i = 0; i < kRate; ++i) {
        samples[static_cast<std::size_t>(i)] = static_cast<int16_t>(
            std::lround(0.3 * 32767 * std::sin(2 * std::numbers::pi * tone_hz * i / kRate)));
    }
    m_payload = EncodeMuLaw(samples);
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (m_fd < 0 || inet_pton(AF_INET, ip.c_str(), &sa.sin_addr) != 1 ||
        bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
        throw std::runtime_error("RtpTone cannot bind on " + ip);
    socklen_t len = sizeof sa;
    getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
}

RtpTone::~RtpTone() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) close(m_fd);
}

void RtpTone::Start(const std::string& ip, uint16_t port) {
    if (m_thread.joinable()) throw std::logic_error("RtpTone started twice");
    m_thread = std::thread([this, ip, port] { Run(ip, port); });
}

void RtpTone::Run(const std::string& ip, uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
    const uint32_t ssrc = 0x5eed1234;
    auto next = std::chrono::steady_clock::now();
    for (uint32_t sequence = 0; !m_stop; ++sequence) {
        uint8_t packet[12 + kPacketSamples];
        packet[0] = 0x80;                         // version 2
        packet[1] = sequence == 0 ? 0x80 : 0x00;  // marker on the first, PCMU
        PutBig(packet + 2, sequence & 0xffff, 2);
        PutBig(packet + 4, sequence * kPacketSamples, 4);
        PutBig(packet + 8, ssrc, 4);
        // For example, packet 3 has timestamp 480 and reads bytes 480–639, while packet 50 wraps
        // to offset 0, so the one-second tone loops. Since 8000 is a multiple of 160, a packet
        // never runs past the end.
        const std::size_t offset = (sequence * kPacketSamples) % m_payload.size();
        std::memcpy(packet + 12, m_payload.data() + offset, kPacketSamples);
        sendto(m_fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ++m_sent;
        next += std::chrono::milliseconds(20);
        // Sleeping until an absolute time keeps the 20 ms pace from drifting with the time each
        // send takes.
        std::this_thread::sleep_until(next);
    }
}

}  // namespace peers
