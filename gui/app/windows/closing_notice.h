#pragma once

#include <chrono>
#include <memory>

class wxEventLoopBase;
class wxFrame;

// What the user sees while the program, its windows already gone, waits at
// its end for the service: the engine's end waits for the answers to what
// is still open (a sign-off, a withdrawn query or subscription, a hung-up
// call), up to seconds when the service does not answer. Past a moment of
// waiting a small window says so, until the wait is over.
class spClosingNotice {
  public:
    explicit spClosingNotice(std::chrono::milliseconds patience = std::chrono::milliseconds(300));
    ~spClosingNotice();
    spClosingNotice(const spClosingNotice&) = delete;
    spClosingNotice& operator=(const spClosingNotice&) = delete;

    // Called again and again while the wait lasts: shows the window once
    // the patience is over, and keeps it drawn.
    void Tick();

  private:
    std::chrono::steady_clock::time_point m_start;
    std::chrono::milliseconds m_patience;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<wxEventLoopBase> m_loop;
};
