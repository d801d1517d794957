/*
 * Records IPv4 TCP and UDP payloads seen on the loopback interface through a packet socket bound
 * to "lo", which a background thread polls every 50 ms. The thread and every query drain the
 * socket under the same mutex, so a query also sees frames the thread has not reached yet. Each
 * kept frame becomes a Segment of ports, a TCP flag and a payload, appended in arrival order, and
 * the queries filter that list by port or by text. If the packet socket cannot be made, no thread
 * starts and every query finds nothing.
 */
#include "peers/loopback_capture.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace peers {

LoopbackCapture::LoopbackCapture() {
    m_socket = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    if (m_socket < 0) return;
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(if_nametoindex("lo"));
    bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    m_thread = std::thread([this] { Run(); });
}

// The thread notices the flag within one 50 ms poll. The socket is closed only after the join, so
// the thread never reads a closed descriptor.
LoopbackCapture::~LoopbackCapture() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_socket >= 0) close(m_socket);
}

std::vector<LoopbackCapture::Segment> LoopbackCapture::Segments() {
    std::lock_guard guard(m_mutex);
    // A datagram the test has already seen answered is queued on the packet
    // socket by then, but the reading thread may not have had its turn yet.
    DrainQueued();
    return m_segments;
}

std::string LoopbackCapture::BytesOfPort(std::uint16_t port) {
    std::string bytes;
    for (const Segment& s : Segments()) {
        if (s.source == port || s.destination == port) bytes += s.payload;
    }
    return bytes;
}

bool LoopbackCapture::AnyContains(const std::string& text) {
    for (const Segment& s : Segments()) {
        if (s.payload.find(text) != std::string::npos) return true;
    }
    return false;
}

std::vector<std::uint16_t> LoopbackCapture::TcpPeersOf(std::uint16_t port) {
    std::vector<std::uint16_t> peers;
    for (const Segment& s : Segments()) {
        // Segments without payload, such as handshakes and bare acknowledgements, do not count as
        // talking to the port.
        if (!s.tcp || s.payload.empty()) continue;
        // For example, segments 5060→41000 and 41000→5060 both give 41000, which is listed once. A
        // segment with the port on neither side gives 0 and is skipped.
        const std::uint16_t other = s.source == port        ? s.destination
                                    : s.destination == port ? s.source
                                                            : 0;
        if (other && std::find(peers.begin(), peers.end(), other) == peers.end()) {
            peers.push_back(other);
        }
    }
    return peers;
}

void LoopbackCapture::Run() {
    while (!m_stop) {
        pollfd wait{m_socket, POLLIN, 0};
        if (poll(&wait, 1, 50) <= 0) continue;
        std::lock_guard guard(m_mutex);
        DrainQueued();
    }
}

void LoopbackCapture::DrainQueued() {
    for (;;) {
        sockaddr_ll from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_socket, m_frame.data(), m_frame.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        // Because of MSG_DONTWAIT, an empty queue fails here instead of blocking.
        if (n < 0) return;
        // Loopback frames are seen twice, once each way: keep one.
        if (n <= ETH_HLEN || from.sll_pkttype == PACKET_OUTGOING) continue;
        Keep(m_frame.data() + ETH_HLEN, static_cast<std::size_t>(n) - ETH_HLEN);
    }
}

void LoopbackCapture::Keep(const unsigned char* packet, std::size_t size) {
    if (size < sizeof(iphdr)) return;
    // The frame sits after a 14-byte link header: copy each header out
    // rather than reading it in place at an odd alignment.
    iphdr ip{};
    std::memcpy(&ip, packet, sizeof ip);
    if (ip.version != 4) return;
    // ihl counts 32-bit words, so the usual value of 5 gives a 20-byte header.
    const std::size_t ip_length = ip.ihl * 4u;
    // Capping by the captured size keeps a length field larger than the frame from reading past
    // it.
    const std::size_t total = std::min<std::size_t>(ntohs(ip.tot_len), size);
    Segment segment;
    std::size_t header = 0;
    if (ip.protocol == IPPROTO_TCP && total >= ip_length + sizeof(tcphdr)) {
        tcphdr tcp{};
        std::memcpy(&tcp, packet + ip_length, sizeof tcp);
        segment = {ntohs(tcp.source), ntohs(tcp.dest), true, {}};
        // doff also counts words, so 8 means a 32-byte header with options. A header that claims
        // more than the packet holds is rejected below.
        header = ip_length + tcp.doff * 4u;
    } else if (ip.protocol == IPPROTO_UDP && total >= ip_length + sizeof(udphdr)) {
        udphdr udp{};
        std::memcpy(&udp, packet + ip_length, sizeof udp);
        segment = {ntohs(udp.source), ntohs(udp.dest), false, {}};
        header = ip_length + sizeof(udphdr);
    } else {
        return;
    }
    if (header > total) return;
    segment.payload.assign(reinterpret_cast<const char*>(packet + header), total - header);
    m_segments.push_back(std::move(segment));
}

}  // namespace peers
