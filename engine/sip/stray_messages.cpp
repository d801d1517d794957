#include "sip/stray_messages.h"

#include <string>

#include "base/libre.h"
#include "trace/libre_messages.h"

namespace telvane {
namespace {

std::string Text(const pl& value) {
    return std::string(value.p ? value.p : "", value.p ? value.l : 0);
}

bool OnRequest(const struct sip_msg* msg, void* arg) {
    auto* stack = static_cast<struct sip*>(arg);
    trace::TracePeerText("Unhandled request " + Text(msg->met) + " " + Text(msg->ruri));
    if (pl_strcmp(&msg->met, "CANCEL") == 0) {
        sip_reply(stack, msg, 481, "Transaction Does Not Exist");
    } else {
        sip_reply(stack, msg, 501, "Not Implemented");
    }
    return true;
}

bool OnResponse(const struct sip_msg* msg, void*) {
    trace::TracePeerText("Unhandled response " + std::to_string(msg->scode) + " " +
                         Text(msg->reason) + " (" + Text(msg->cseq.met) + ")");
    return true;
}

}  // namespace

StrayMessages::~StrayMessages() {
    Close();
}

int StrayMessages::Listen(struct sip* stack) {
    Close();
    int err = sip_listen(&m_requests, stack, true, &OnRequest, stack);
    if (err == 0) err = sip_listen(&m_responses, stack, false, &OnResponse, nullptr);
    if (err) Close();
    return err;
}

void StrayMessages::Close() {
    m_requests = static_cast<struct sip_lsnr*>(mem_deref(m_requests));
    m_responses = static_cast<struct sip_lsnr*>(mem_deref(m_responses));
}

}  // namespace telvane
