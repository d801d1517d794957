#pragma once
// Sound devices by number and name. Device numbers count the devices that can
// play (or record), from 0; -1 stands for none or the default device.
#include <wx/string.h>

int GetDefaultPlaybackMixerId();
int GetDefaultRecordMixerId();

wxString GetPlaybackDeviceName(int device);
wxString GetRecordDeviceName(int device);

// The highest device number whose name equals the given one exactly; -1 for
// an empty name or when none matches.
int FindPlaybackDevice(const wxString& name);
int FindRecordDevice(const wxString& name);

// The mixer (sound card) of a device number: the card an ALSA hardware device
// sits on; the default mixer for -1 and for devices that are no card (sound
// servers, "default" and other plug-ins); -1 for a number outside the list.
int GetPlaybackMixerId(int device);
int GetRecordMixerId(int device);

// The name of a mixer as the device lists show it: its card's first device;
// "hw:N" when no device of the list sits on card N.
wxString GetPlaybackMixerName(int mixer_id);
wxString GetRecordMixerName(int mixer_id);

// The card number an ALSA hardware device's name carries ("HDA Intel PCH:
// ALC892 Analog (hw:0,0)" gives 0); -1 for any other name.
int CardOfDeviceName(const wxString& name);

int GetPlaybackDeviceCount();
int GetRecordDeviceCount();

// The number of the system's default device in the list; -1 when there is
// no default or it is not among the devices.
int GetDefaultPlaybackDevice();
int GetDefaultRecordDevice();

// True when the device the number stands for (-1: the system's default) is
// there to play (or record) on, as the voice kit will look for it.
bool PlaybackDeviceAvailable(int device);
bool RecordDeviceAvailable(int device);
