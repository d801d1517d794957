/*
 * Plays WAV clips through spWaveClip and tracks each one until its writer thread reports the end
 * with spEVT_SOUND_DONE. Asynchronous clips are owned in a map keyed by serial and removed in
 * OnClipDone. The synchronous clip lives on PlaySync's stack and is marked done through
 * m_sync_clip while PlaySync pumps GUI events. m_list_lock guards the map, both counters and
 * m_sync_clip; m_start_lock serialises opening and starting clips.
 */
#include "sound/sound_player.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/utils.h>

#include "trace/trace_log.h"

spSoundPlayer::spSoundPlayer() {
    // Binding here makes the player a handler that clips can post their end to.
    Bind(spEVT_SOUND_DONE, &spSoundPlayer::OnClipDone, this);
}

spSoundPlayer::~spSoundPlayer() {
    std::lock_guard lock(m_list_lock);
    m_clips.clear();
}

spSoundPlayer& GetSoundPlayer() {
    // Lives until the process ends: clips may report their end at any time.
    static auto* player = new spSoundPlayer;
    return *player;
}

void spSoundPlayer::PlaySync(const wxString& file, int device) {
    // A second PlaySync, reachable while WaitUntilDone dispatches events, is refused instead of
    // waited for.
    if (m_sync_playing) {
        trace_print(g_trace_log, TRACE_GUI, TRACE_LEVEL_NOTICE,
                    "spSoundPlayer::PlaySync, busy: %s not played",
                    static_cast<const char*>(file.utf8_str()));
        return;
    }
    m_sync_playing = true;
    long serial;
    {
        std::lock_guard lock(m_list_lock);
        serial = m_next_serial++;
    }
    spWaveClip clip(serial);
    bool started;
    {
        std::lock_guard lock(m_start_lock);
        started = clip.Open(file, device, false, this) && clip.Start();
    }
    if (started) {
        {
            std::lock_guard lock(m_list_lock);
            // The end event is handled on this thread only once WaitUntilDone dispatches, so the
            // pointer is set before OnClipDone can look for it.
            m_sync_clip = &clip;
        }
        WaitUntilDone(clip);
        std::lock_guard lock(m_list_lock);
        // Cleared before the clip leaves scope, so a later event for its serial finds neither this
        // pointer nor a map entry.
        m_sync_clip = nullptr;
    }
    // Stop joins the writer and closes the stream, also when Open or Start failed.
    clip.Stop();
    m_sync_playing = false;
}

// Keeps the GUI running one event at a time until the clip's end has been
// handled. Without an application object the end cannot be delivered, so
// the clip's writer is waited for instead.
void spSoundPlayer::WaitUntilDone(spWaveClip& clip) {
    while (!clip.done) {
        if (!wxAppConsole::GetInstance()) {
            clip.Stop();
            return;
        }
        if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) {
            // Idle handlers run only when nothing is queued; the 10 ms timeout bounds each pass so
            // done is checked again.
            if (!loop->Pending()) loop->ProcessIdle();
            loop->DispatchTimeout(10);
        } else {
            wxMilliSleep(5);
        }
        wxAppConsole::GetInstance()->ProcessPendingEvents();
    }
}

int spSoundPlayer::PlayAsync(const wxString& file, int device, bool loop) {
    long serial;
    {
        std::lock_guard lock(m_list_lock);
        serial = m_next_serial++;
    }
    auto clip = std::make_unique<spWaveClip>(serial);
    {
        std::lock_guard lock(m_start_lock);
        clip->asynchronous = true;
        // On failure the unique_ptr destroys the clip, and its destructor stops it.
        if (!clip->Open(file, device, loop, this)) return -1;
        // Holding the list lock across Start keeps OnClipDone, which takes the same lock, from
        // looking up the serial before the clip is in the map.
        std::lock_guard list_lock(m_list_lock);
        if (!clip->Start()) return -1;
        // Clip numbers count up from 0 apart from serials, which start at 1.
        clip->number = m_next_clip_number++;
        const int number = clip->number;
        m_clips.emplace(serial, std::move(clip));
        return number;
    }
}

void spSoundPlayer::Stop(int clip_number) {
    std::lock_guard lock(m_list_lock);
    for (auto& [serial, clip] : m_clips) {
        // -1 resets every clip, while a number stops at the first match. Reset only sets the flag,
        // and the clip leaves the map when its end event arrives.
        if (clip_number == -1 || clip->number == clip_number) {
            clip->Reset();
            if (clip_number != -1) break;
        }
    }
}

size_t spSoundPlayer::GetAsyncClipCount() const {
    std::lock_guard lock(m_list_lock);
    return m_clips.size();
}

void spSoundPlayer::OnClipDone(wxThreadEvent& event) {
    const long serial = event.GetExtraLong();
    std::unique_ptr<spWaveClip> finished;
    {
        std::lock_guard lock(m_list_lock);
        // The synchronous clip is only flagged; PlaySync owns it and stops it.
        if (m_sync_clip && m_sync_clip->GetSerial() == serial) {
            m_sync_clip->done = true;
            return;
        }
        auto it = m_clips.find(serial);
        // An unknown serial, e.g. after the destructor cleared the map, is ignored.
        if (it == m_clips.end()) return;
        // Moved out so that Stop, which joins the writer, runs after the lock is released.
        finished = std::move(it->second);
        m_clips.erase(it);
    }
    finished->Stop();
}
