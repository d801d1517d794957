#include "sip/notify_answer.h"

#include <cstdint>

#include "base/libre.h"
#include "sip/reason_phrase.h"

namespace telvane::sip {

int ReplyToNotify(struct ::sip* stack, const struct sip_msg* msg, const NotifyAnswer& answer) {
    const auto code = static_cast<std::uint16_t>(answer.code);
    if (answer.code != 415) return sip_treply(nullptr, stack, msg, code, ReasonPhrase(code));
    return sip_treplyf(nullptr, nullptr, stack, msg, false, code, ReasonPhrase(code),
                       "Accept: %s\r\nContent-Length: 0\r\n\r\n", answer.accept.c_str());
}

}  // namespace telvane::sip
