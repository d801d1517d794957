#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sip_msg;

namespace telvane::sip {

// The Contact a REGISTER named us by.
struct ContactBinding {
    std::string user;
    std::string host;
    int port = 0;
};

// How long the registrar keeps our binding, read from its 2xx as SIP says:
// the expires parameter of the Contact that names our binding, else the
// Expires header; nothing when the answer says neither.
std::optional<std::uint32_t> GrantedSeconds(const struct sip_msg* msg, const ContactBinding& ours);

// The seconds of a response's Retry-After, when it has one.
std::optional<std::uint32_t> RetryAfterSeconds(const struct sip_msg& msg);

}  // namespace telvane::sip
