#pragma once
// The sound-device questions that need windows: the device choices of the
// settings window and the unmute prompts before a call.
#include <wx/choice.h>
#include <wx/string.h>
#include <wx/window.h>

// Fills the choices with the named devices (device number as client data)
// and selects the stored name, else the system's default device, else the
// first.
// Without a playback choice the playback and ring choices are left alone.
void FillSoundDeviceChoices(wxChoice* record, const wxString& stored_record, wxChoice* playback,
                            const wxString& stored_playback, wxChoice* ring,
                            const wxString& stored_ring);

// The device is a device number of the lists (-1 the default device); its
// card's mixer is checked. True when the device is not muted, has no mixer,
// or was unmuted (silently, or after the user agreed); false when the user
// declined.
bool EnsurePlaybackUnmuted(int device, bool silent, const wxString& message,
                           const wxString& caption, wxWindow* parent, bool yes_no);
bool EnsureRecordUnmuted(int device, bool silent, const wxString& message, const wxString& caption,
                         wxWindow* parent, bool yes_no);
