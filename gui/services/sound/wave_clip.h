#pragma once
// One WAV file playing on a playback device: the whole sound held in memory
// and written to the device by a thread of its own, which reports the end to
// the owner as spEVT_SOUND_DONE.
#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <thread>

#include "sound/wave_file.h"

class spWaveClip {
  public:
    explicit spWaveClip(long serial = 0) : m_serial(serial) {}
    ~spWaveClip() { Stop(); }
    spWaveClip(const spWaveClip&) = delete;
    spWaveClip& operator=(const spWaveClip&) = delete;

    // device: playback device number, -1 for the default device. Without an
    // owner the end is not reported.
    bool Open(const wxString& file, int device, bool loop, wxEvtHandler* owner);
    bool Start();
    // Ends the playing; the end is reported as for a clip that ran out.
    void Reset();
    // Reset, wait for the writer, release the device and the sound.
    void Stop();

    long GetSerial() const { return m_serial; }
    bool IsLoaded() const { return m_stream != nullptr; }

    int number = -1;
    bool done = false;
    bool asynchronous = false;

  private:
    void Play();
    void Release();

    long m_serial;
    wxEvtHandler* m_owner = nullptr;
    wxString m_file_name;
    int m_device = -1;
    bool m_loop = false;
    spWaveData m_wave;
    void* m_stream = nullptr;  // PaStream
    std::atomic<bool> m_reset{false};
    std::thread m_writer;
};
