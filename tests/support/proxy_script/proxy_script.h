#pragma once
// A proxy callback that answers the engine from a script, one answer per
// ask of a request (in the order of its callback state), and records what
// each ask was told. Answers past the script's end are Failed.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "telvane/telvane.h"

namespace testsupport {

class ProxyScript {
  public:
    struct Answer {
        int result = ProxyCallback_Failed;
        std::string host;
        int port = 5060;
        int local_port = 0;  // the local SIP port asked for; 0 keeps the one offered
    };
    struct Asked {
        int last_code = 0;
        std::string reason;
        int warning_code = 0;
        std::string warning_host;
        std::string warning_text;
        std::chrono::steady_clock::time_point at;
    };

    explicit ProxyScript(std::vector<Answer> answers) : m_answers(std::move(answers)) {}
    static int Callback(int id, int last_code, const char* reason, int warning_code,
                        const char* warning_host, const char* warning_text, char* proxy_buffer,
                        int proxy_buffer_size, int* proxy_port, int* local_sip_port, void* context,
                        int* callback_state);
    std::vector<Asked> asked();

  private:
    std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::vector<Asked> m_asked;
};

}  // namespace testsupport
