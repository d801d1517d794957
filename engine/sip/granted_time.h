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
// Expires header; a value that is not a number is passed over. Nothing when
// neither says it.
std::optional<std::uint32_t> GrantedSeconds(const struct sip_msg* msg, const ContactBinding& ours);

// The seconds a response's Retry-After starts with, when it has one (0 when
// it does not start with a number).
std::optional<std::uint32_t> RetryAfterSeconds(const struct sip_msg& msg);

}  // namespace telvane::sip
