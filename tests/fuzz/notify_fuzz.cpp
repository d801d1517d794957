// A NOTIFY as it reaches the engine's service handlers: the datagram is
// decoded by libre, then the Event, Content-Type and body go through the
// service's parser and become event records.
#include <cstddef>
#include <cstdint>

#include "base/libre.h"
#include "service/notify_parser.h"
#include "service/service_events.h"
#include "service/service_handlers.h"

namespace {

using namespace telvane::service;

class Context final : public NotifyContext {
  public:
    explicit Context(bool partner) : m_partner(partner) {}
    bool HasTransferPartner(int) const override { return m_partner; }
    int FindRecentCall(const std::string& call_id_text) const override {
        return call_id_text.empty() ? 0 : 7;
    }

  private:
    bool m_partner;
};

void Touch(const NotifyOutcome& outcome) {
    switch (outcome.kind) {
        case NotifyOutcome::Kind::kBalance:
            (void)BalanceEventOf(outcome.record);
            break;
        case NotifyOutcome::Kind::kCallDetail:
            (void)CallDetailOf(outcome.record);
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int id = data[0] & 0x0f;
    const bool partner = (data[0] & 0x10) != 0;
    struct mbuf* buffer = mbuf_alloc(size);
    if (buffer == nullptr) return 0;
    mbuf_write_mem(buffer, data + 1, size - 1);
    buffer->pos = 0;
    struct sip_msg* msg = nullptr;
    if (sip_msg_decode(&msg, buffer) == 0) {
        const Context context(partner);
        Touch(ParseNotify(id, NotifyMessageOf(msg), context));
        mem_deref(msg);
    }
    mem_deref(buffer);
    return 0;
}
