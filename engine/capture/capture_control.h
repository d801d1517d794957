#pragma once

#include <string>
#include <string_view>

#include "capture/packet_capture.h"

namespace telvane::capture {

// Capture control for another program of the same user (a diagnostics
// tool): a Unix datagram socket in the user's runtime folder, one request a
// datagram, each answered to the sender's address:
//   "start /absolute/path"   start a capture into that file
//   "stop"                   stop the capture
//   "query"                  nothing else
// The answer is the running capture's full path, empty when none runs, or
// "refused" for a request that is not one of these. Datagrams from another
// user are dropped unanswered.
struct ControlRequest {
    enum class Kind { kStart, kStop, kQuery, kRefused };
    Kind kind = Kind::kRefused;
    std::string path;  // kStart only
};
ControlRequest ParseControlRequest(std::string_view text);

// "$XDG_RUNTIME_DIR/telvane-capture-<pid>.sock"; empty without a runtime
// folder (there is no safe place for it then).
std::string ControlSocketPath();
// Removes the control sockets that processes of this user left in the
// runtime folder when they were killed: only sockets owned by this user
// that nothing listens on any more (a connection to them is refused),
// whatever pid their name holds; never what a symbolic link points to.
void RemoveStaleControlSockets();

class CaptureControl {
  public:
    CaptureControl() = default;
    ~CaptureControl();
    CaptureControl(const CaptureControl&) = delete;
    CaptureControl& operator=(const CaptureControl&) = delete;

    // Binds the socket at path with mode 0600 (a socket of the user's own
    // there that nothing listens on is replaced; a live one is left to its
    // owner). False when it cannot be bound.
    bool Open(const std::string& path);
    // Closes the socket and removes its file.
    void Close();
    int fd() const { return m_fd; }

    // Reads and answers every waiting request (the socket does not block).
    void Serve(PacketCapture& capture);

  private:
    int m_fd = -1;
    std::string m_path;
};

}  // namespace telvane::capture
