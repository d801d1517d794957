#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "session/touch_tone_player.h"

struct tmr;

namespace telvane::session {

// The touch-tone player watched by a timer of the engine's loop: when the
// queue has run dry the channel goes and `finished` is told, as it is when
// playing is stopped. Used under the engine lock.
class TouchToneFeedback {
  public:
    TouchToneFeedback(const media::KitInterfaces& kit, media::KitLog log,
                      std::function<void()> finished);
    ~TouchToneFeedback();
    TouchToneFeedback(const TouchToneFeedback&) = delete;
    TouchToneFeedback& operator=(const TouchToneFeedback&) = delete;

    // True when playing started (the engine thread should be woken).
    bool Play(std::string_view keys);
    void Stop();
    bool playing() const { return m_player.playing(); }

  private:
    static void OnTimer(void* arg);
    void Watch();

    TouchTonePlayer m_player;
    std::unique_ptr<struct tmr> m_timer;
    std::function<void()> m_finished;
};

}  // namespace telvane::session
