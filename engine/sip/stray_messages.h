#pragma once

struct sip;
struct sip_lsnr;

namespace telvane {

// libre writes a request or response that no part of the engine took to
// stderr, with the peer's text as it came, escape sequences included. These
// listeners, registered after every other one, take such messages instead:
// a request gets the answer libre would give (481 to a CANCEL, else 501),
// and each is traced, escaped and rate-limited, never printed.
class StrayMessages {
  public:
    StrayMessages() = default;
    ~StrayMessages();
    StrayMessages(const StrayMessages&) = delete;
    StrayMessages& operator=(const StrayMessages&) = delete;

    // 0, or an errno-style code from libre.
    int Listen(struct sip* stack);
    void Close();

  private:
    struct sip_lsnr* m_requests = nullptr;
    struct sip_lsnr* m_responses = nullptr;
};

}  // namespace telvane
