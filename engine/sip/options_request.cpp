#include "sip/options_request.h"

namespace telvane::sip {

std::unique_ptr<OptionsRequest> OptionsRequest::Start(RequestStack& stack,
                                                      const std::string& request_uri,
                                                      const std::string& to_uri,
                                                      const std::string& from_uri, Done done,
                                                      int* error) {
    std::unique_ptr<OptionsRequest> request(new OptionsRequest(std::move(done)));
    int err = sip_dialog_alloc(&request->m_dialog, request_uri.c_str(), to_uri.c_str(), nullptr,
                               from_uri.c_str(), nullptr, 0);
    if (!err) {
        const std::string common = stack.CommonHeaders();
        err = sip_drequestf(&request->m_request, stack.stack(), true, "OPTIONS", request->m_dialog,
                            0, nullptr, nullptr, &OptionsRequest::OnResponse, request.get(),
                            "%s"
                            "Content-Length: 0\r\n"
                            "\r\n",
                            common.c_str());
    }
    if (err) {
        if (error) *error = err;
        return nullptr;
    }
    return request;
}

OptionsRequest::~OptionsRequest() {
    mem_deref(m_request);
    mem_deref(m_dialog);
}

void OptionsRequest::OnResponse(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<OptionsRequest*>(arg);
    if (!err && msg->scode < 200) return;
    self->m_request = nullptr;
    Done done = std::move(self->m_done);
    if (done) done(err, err ? nullptr : msg);
}

}  // namespace telvane::sip
