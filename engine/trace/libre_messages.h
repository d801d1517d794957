#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace telvane::trace {

// libre reports what it meets on the wire on stderr, a remote peer's request
// line included, escape sequences and all. Its messages go to the engine
// trace instead: escaped, and no faster than a peer could flood them.

// The text with every byte outside printable ASCII written as "\xHH"; line
// ends at its end are dropped.
std::string EscapedText(std::string_view text);

// Lets through a burst of lines, then so many a second; counts what it
// holds back. Safe from any thread.
class LineBudget {
  public:
    LineBudget(int lines_per_second, int burst);

    // True when a line may go out at now_ms; held_back is then the number
    // of lines refused since the last one let through.
    bool Take(std::int64_t now_ms, std::uint64_t& held_back);

  private:
    std::mutex m_mutex;
    const int m_lines_per_second;
    const int m_burst;
    double m_tokens;
    std::int64_t m_last_ms = -1;
    std::uint64_t m_held_back = 0;
};

// One line of libre's, or of what the engine says in its place, to the
// trace: escaped and within the shared budget.
void TracePeerText(std::string_view text);

// Installs the trace as libre's message handler (libre then writes nothing
// to stderr), and takes it away again before the engine library unloads.
// One line libre prints past its handler, for a SIP datagram it cannot
// read; the SIP datagram hooks drop such a datagram before libre sees it.
void RouteLibreMessages();
void UnrouteLibreMessages();

}  // namespace telvane::trace
