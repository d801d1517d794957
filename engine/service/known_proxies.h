#pragma once

#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace telvane::service {

// Where the engine's own requests went: the proxies it uses. A request that
// starts a dialog or stands alone (no To tag) marks its destination; a
// REGISTER also keeps the user it registered there. Round robin over a
// small table, guarded by the engine lock.
class KnownProxies {
  public:
    static constexpr std::size_t kEntries = 16;

    void Note(const sockaddr_in& destination, bool is_register, const std::string& user);
    bool Knows(const sockaddr_in& source) const;
    // The source registered this user (the address a REGISTER for it went to).
    bool Registered(const sockaddr_in& source, const std::string& user) const;
    void Clear() { *this = KnownProxies{}; }

  private:
    struct Entry {
        bool used = false;
        std::uint32_t address = 0;  // network order
        std::uint16_t port = 0;     // network order
        std::string registered_user;
    };
    Entry* Find(const sockaddr_in& address);
    const Entry* Find(const sockaddr_in& address) const;

    std::array<Entry, kEntries> m_entries{};
    std::size_t m_next = 0;
};

// The method of a request the engine sent; empty for anything else.
std::string_view SentRequestMethod(const std::uint8_t* bytes, std::size_t length);

// Reads a datagram the engine sent: true for a request without a To tag,
// with whether it is a REGISTER and its To user.
bool ReadSentRequest(const std::uint8_t* bytes, std::size_t length, bool* is_register,
                     std::string* to_user);

}  // namespace telvane::service
