#pragma once

#include <string_view>

#include "media/channel_context.h"
#include "tones/touch_tones.h"

namespace telvane::session {

// The engine's local touch-tone feedback: keys are queued and played on a
// channel of their own, which lives while keys are queued or sounding.
// Everything but the stream's reads runs under the engine lock.
class TouchTonePlayer {
  public:
    TouchTonePlayer(const media::KitInterfaces& kit, media::KitLog log)
        : m_channel(kit, std::move(log)) {}
    TouchTonePlayer(const TouchTonePlayer&) = delete;
    TouchTonePlayer& operator=(const TouchTonePlayer&) = delete;

    // Queues each key of the text that is one of "0123456789*#ABCD!" and
    // starts playing when it is not. True when playback was started (the
    // engine thread should be woken to watch it).
    bool Play(std::string_view keys);
    // On each timer pass: once the queue has run dry the channel goes. True
    // when that happened (touch tones finished).
    bool Poll();
    // Stops at once. True when something was playing.
    bool Stop();

    bool playing() const { return m_playing; }

  private:
    // Declared before the channel: the kit stops reading it when the
    // channel is deleted.
    tones::TouchToneStream m_stream;
    media::ChannelContext m_channel;
    bool m_playing = false;
};

}  // namespace telvane::session
