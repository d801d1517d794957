#pragma once

#include <functional>
#include <string>
#include <thread>

// The line between a running program and a second start of it: the running
// one listens on a Unix socket in the user's runtime folder; a second start
// connects and asks it to bring its window forward. Only peers of the same
// user are heard.
class spInstanceChannel {
  public:
    spInstanceChannel() = default;
    ~spInstanceChannel();
    spInstanceChannel(const spInstanceChannel&) = delete;
    spInstanceChannel& operator=(const spInstanceChannel&) = delete;

    // Starts listening on path; on_raise runs on the listening thread for
    // each request (hand it to the GUI thread). False when the socket cannot
    // be made. A socket left at path by an earlier run is replaced; any
    // other kind of file there is left alone and makes this fail.
    bool Listen(const std::string& path, std::function<void()> on_raise);
    void Stop();

    // From a second start: asks the program listening at path to raise its
    // window. False when nobody answers there.
    static bool RequestRaise(const std::string& path);

  private:
    void Run();

    int m_listen_fd = -1;
    int m_stop_pipe[2] = {-1, -1};
    std::string m_path;
    std::function<void()> m_on_raise;
    std::thread m_thread;
};

// The folder for the socket and the instance lock: $XDG_RUNTIME_DIR when it
// is an absolute path, else the given private fallback folder.
std::string InstanceRuntimeDirectory(const std::string& fallback);
