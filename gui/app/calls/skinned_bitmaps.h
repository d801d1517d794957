#pragma once

class wxWindow;

// Gives a skinned button the layout's bitmaps of these ids (normal and
// pressed) and redraws it; other windows are left alone.
void SetSkinnedButtonBitmaps(wxWindow* button, const char* up, const char* down);

// The unmute questions before a call, for the playback and recording
// devices of the settings; false when the user declined.
bool CheckSoundReady(wxWindow* parent);
