#include "session/touch_tone_feedback.h"

#include "base/libre.h"

namespace telvane::session {
namespace {

// A key lasts 150 ms; looking twice a frame's worth keeps the end prompt.
constexpr std::uint64_t kWatchIntervalMs = 20;

}  // namespace

TouchToneFeedback::TouchToneFeedback(const media::KitInterfaces& kit, media::KitLog log,
                                     std::function<void()> finished)
    : m_player(kit, std::move(log)),
      m_timer(std::make_unique<struct tmr>()),
      m_finished(std::move(finished)) {
    tmr_init(m_timer.get());
}

TouchToneFeedback::~TouchToneFeedback() {
    tmr_cancel(m_timer.get());
    m_player.Stop();
}

bool TouchToneFeedback::Play(std::string_view keys) {
    if (!m_player.Play(keys)) return false;
    Watch();
    return true;
}

void TouchToneFeedback::Stop() {
    tmr_cancel(m_timer.get());
    if (m_player.Stop() && m_finished) m_finished();
}

void TouchToneFeedback::Watch() {
    tmr_start(m_timer.get(), kWatchIntervalMs, &TouchToneFeedback::OnTimer, this);
}

void TouchToneFeedback::OnTimer(void* arg) {
    auto* self = static_cast<TouchToneFeedback*>(arg);
    if (self->m_player.Poll()) {
        if (self->m_finished) self->m_finished();
        return;
    }
    if (self->m_player.playing()) self->Watch();
}

}  // namespace telvane::session
