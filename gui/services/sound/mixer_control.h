#pragma once
// One control of the sound hardware's mixer, opened by kind:
//  1 microphone volume, 2 wave playback volume, 3 recording master volume,
//  4 speaker master volume, 5 microphone mute, 6 wave playback mute,
//  7 recording master mute, 8 speaker master mute, 9 recording source multiplexer.
// Odd kinds and kind 9 take a recording mixer id, even kinds a playback one.
#include <wx/event.h>
#include <wx/string.h>

#include <memory>

#include "sound/mixer_backend.h"

enum spMixerControlKind {
    spMIXER_MIC_VOLUME = 1,
    spMIXER_WAVE_VOLUME = 2,
    spMIXER_RECORD_VOLUME = 3,
    spMIXER_SPEAKER_VOLUME = 4,
    spMIXER_MIC_MUTE = 5,
    spMIXER_WAVE_MUTE = 6,
    spMIXER_RECORD_MUTE = 7,
    spMIXER_SPEAKER_MUTE = 8,
    spMIXER_RECORD_MUX = 9,
};

class spMixerControl {
  public:
    spMixerControl();
    ~spMixerControl();
    spMixerControl(const spMixerControl&) = delete;
    spMixerControl& operator=(const spMixerControl&) = delete;

    // With a notify handler, changes made outside the program reach it as
    // spEVT_MIXER_CHANGE events carrying GetControlId().
    bool Open(int kind, int device, wxEvtHandler* notify);
    bool Reopen(int device);
    void Close();

    int GetValue() const;
    void SetValue(int value);
    bool GetMute() const;
    void SetMute(bool mute);
    wxString GetSourceLineName() const;

    int FindMuxItem(const spMixerControl& other) const;
    void SelectMuxSource(const spMixerControl& other);
    bool IsMuxSourceSelected(const spMixerControl& other) const;

    bool IsOpened() const { return m_opened; }
    int GetKind() const { return m_kind; }
    int GetDevice() const { return m_device; }
    int GetControlId() const { return m_control_id; }

  private:
    bool IsVolumeKind() const { return m_kind >= 1 && m_kind <= 4; }
    bool IsMuteKind() const { return m_kind >= 5 && m_kind <= 8; }
    int GetMuxValue() const;
    void SetMuxValue(int index);

    int m_kind = 0;
    bool m_opened = false;
    int m_device = -1;
    int m_control_id;
    wxEvtHandler* m_notify = nullptr;
    std::unique_ptr<spMixerElement> m_element;
};
