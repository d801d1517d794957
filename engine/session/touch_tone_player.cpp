#include "session/touch_tone_player.h"

namespace telvane::session {

bool TouchTonePlayer::Play(std::string_view keys) {
    int queued = 0;
    for (char key : keys) {
        const int code = tones::KeyCode(key);
        if (code >= 0 && m_stream.Enqueue(code)) ++queued;
    }
    if (queued == 0 || m_playing) return false;
    voicekit::VEFile* file = m_channel.kit().file;
    bool started = false;
    if (m_channel.Create() >= 0 && file) {
        m_channel.SetPlayout(true);
        started = file->StartPlayingFileLocally(m_channel.channel(), &m_stream, 1, 1.0f, 0, 0) >= 0;
    }
    if (!started) {
        // Nothing can sound: keys must not pile up for a later start.
        m_channel.Delete();
        m_stream.Stop();
        return false;
    }
    m_playing = true;
    return true;
}

bool TouchTonePlayer::Poll() {
    if (!m_playing || !m_stream.Empty() || !m_stream.Finished()) return false;
    m_channel.Delete();
    m_playing = false;
    return true;
}

bool TouchTonePlayer::Stop() {
    if (!m_playing) return false;
    m_channel.Delete();
    m_playing = false;
    m_stream.Stop();
    return true;
}

}  // namespace telvane::session
