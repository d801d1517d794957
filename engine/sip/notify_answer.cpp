#include "sip/notify_answer.h"

#include <cstdint>

#include "base/libre.h"

namespace telvane::sip {
namespace {

const char* ReasonOf(int code) {
    switch (code) {
        case 200:
            return "OK";
        case 403:
            return "Forbidden";
        case 415:
            return "Unsupported Media Type";
        default:
            return "Bad Request";
    }
}

}  // namespace

int ReplyToNotify(struct ::sip* stack, const struct sip_msg* msg, const NotifyAnswer& answer) {
    const auto code = static_cast<std::uint16_t>(answer.code);
    if (answer.code != 415) return sip_treply(nullptr, stack, msg, code, ReasonOf(answer.code));
    return sip_treplyf(nullptr, nullptr, stack, msg, false, code, ReasonOf(answer.code),
                       "Accept: %s\r\nContent-Length: 0\r\n\r\n", answer.accept.c_str());
}

}  // namespace telvane::sip
