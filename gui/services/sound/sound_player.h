#pragma once
// The process's WAV player: one sound at a time synchronously (the GUI keeps
// running meanwhile), or any number asynchronously by clip number.
#include <wx/event.h>
#include <wx/string.h>

#include <map>
#include <memory>
#include <mutex>

#include "sound/sound_events.h"
#include "sound/wave_clip.h"

class spSoundPlayerBase {
  public:
    virtual ~spSoundPlayerBase() = default;
    virtual int PlayAsync(const wxString& file, int device, bool loop) = 0;
    virtual void PlaySync(const wxString& file, int device) = 0;
    virtual void Stop(int clip_number) = 0;
};

class spSoundPlayer : public wxEvtHandler, public spSoundPlayerBase {
  public:
    spSoundPlayer();
    ~spSoundPlayer() override;

    // Clip number >= 0, or -1 when the file cannot be played.
    int PlayAsync(const wxString& file, int device, bool loop) override;
    // Returns when the sound has ended, or at once when it cannot be played
    // or another synchronous sound is still playing.
    void PlaySync(const wxString& file, int device) override;
    // Ends the clip with that number, or every asynchronous clip for -1.
    void Stop(int clip_number) override;

    size_t GetAsyncClipCount() const;

  private:
    void OnClipDone(wxThreadEvent& event);
    void WaitUntilDone(spWaveClip& clip);

    std::mutex m_start_lock;
    mutable std::mutex m_list_lock;
    std::map<long, std::unique_ptr<spWaveClip>> m_clips;  // asynchronous, by serial
    spWaveClip* m_sync_clip = nullptr;
    bool m_sync_playing = false;
    int m_next_clip_number = 0;
    long m_next_serial = 1;
};

spSoundPlayer& GetSoundPlayer();
