#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/libre.h"
#include "sip/request_stack.h"

namespace telvane::sip {

// One OPTIONS request out of any dialog: the network check.
class OptionsRequest {
  public:
    // libre's error (timeout ...) or the final answer.
    using Done = std::function<void(int error, const struct sip_msg*)>;

    static std::unique_ptr<OptionsRequest> Start(RequestStack& stack,
                                                 const std::string& request_uri,
                                                 const std::string& to_uri,
                                                 const std::string& from_uri, Done done,
                                                 int* error);
    // Dropping it forgets the answer.
    ~OptionsRequest();
    OptionsRequest(const OptionsRequest&) = delete;
    OptionsRequest& operator=(const OptionsRequest&) = delete;

  private:
    explicit OptionsRequest(Done done) : m_done(std::move(done)) {}
    static void OnResponse(int err, const struct sip_msg* msg, void* arg);

    Done m_done;
    struct sip_dialog* m_dialog = nullptr;
    struct sip_request* m_request = nullptr;
};

}  // namespace telvane::sip
