/*
 * Checks the test DNS server over real UDP. QueryA builds one A query by hand and sends it to the
 * server's address and port. It then pulls the rcode and every IPv4 address out of the reply, so
 * the test can check several records for one name and an error code for unknown names.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "peers/dns_server.h"

namespace {

struct Answer {
    int rcode = -1;
    std::set<std::string> addresses;
};

// One A query over UDP; the A records of the answer section.
Answer QueryA(const peers::DnsServer& dns, const std::string& name) {
    std::string q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    std::string::size_type pos = 0;
    // Each dot-separated label goes out prefixed by its length byte, so "proxy.test" becomes 5,
    // "proxy", 4, "test". The last label ends the loop at npos.
    while (pos <= name.size()) {
        auto dot = name.find('.', pos);
        std::string label = name.substr(pos, dot == std::string::npos ? dot : dot - pos);
        q += static_cast<char>(label.size()) + label;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    q += std::string("\x00\x00\x01\x00\x01", 5);
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(dns.port());
    inet_pton(AF_INET, dns.ip().c_str(), &sa.sin_addr);
    sendto(fd, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    pollfd p{fd, POLLIN, 0};
    Answer a;
    unsigned char r[512];
    // After two silent seconds the answer keeps rcode -1 and no addresses.
    if (poll(&p, 1, 2000) == 1) {
        ssize_t n = recv(fd, r, sizeof r, 0);
        // The rcode is the low four bits of the fourth header byte; the test expects 0 for known
        // names and 3 for unknown ones.
        a.rcode = r[3] & 0x0f;
        // Answers follow the question; each A record ends in type 1, class 1,
        // TTL, length 4 and the address.
        for (ssize_t i = static_cast<ssize_t>(q.size()); i + 14 <= n; ++i) {
            // Matches the type and class bytes at i..i+3, skips the four TTL bytes and needs
            // length 4 at i+8..i+9. The bound i + 14 <= n keeps the address at i+10..i+13 inside
            // the reply.
            if (r[i] == 0 && r[i + 1] == 1 && r[i + 2] == 0 && r[i + 3] == 1 && r[i + 8] == 0 &&
                r[i + 9] == 4) {
                char ip[INET_ADDRSTRLEN];
                inet_ntop(AF_INET, r + i + 10, ip, sizeof ip);
                a.addresses.insert(ip);
                // Together with the loop's ++i, the scan resumes right after the address.
                i += 13;
            }
        }
    }
    close(fd);
    return a;
}

TEST(DnsPeer, ServesSeveralAddressesAndNxdomainForOthers) {
    peers::DnsServer dns({.a_records = {{"proxy.test", "127.0.0.11"},
                                        {"proxy.test", "127.0.0.12"},
                                        {"proxy.test", "127.0.0.13"},
                                        {"single.test", "127.0.0.21"}}});
    auto several = QueryA(dns, "proxy.test");
    EXPECT_EQ(several.rcode, 0);
    EXPECT_EQ(several.addresses, (std::set<std::string>{"127.0.0.11", "127.0.0.12", "127.0.0.13"}));
    EXPECT_EQ(QueryA(dns, "single.test").addresses, std::set<std::string>{"127.0.0.21"});
    auto missing = QueryA(dns, "missing.test");
    EXPECT_EQ(missing.rcode, 3);
    EXPECT_TRUE(missing.addresses.empty());
}

}  // namespace
