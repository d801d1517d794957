#pragma once

#include <wx/string.h>

// The sound devices a call could not play or record on, for the notice
// before the first such call.
struct spMissingSound {
    // One line per device for the user ("playback: \"USB Headset\""); ""
    // when both are there.
    wxString lines;
    // The computer has another device of a kind that is missing, which the
    // settings offer.
    bool others_to_choose = false;
};

// One kind of device (playback or recording) as the notice sees it.
struct spSoundKind {
    wxString chosen;         // the stored name; "" for the system's default
    bool available = false;  // what a call would open is there
    int listed = 0;          // devices of this kind on the computer
};

spMissingSound DescribeMissingSound(const spSoundKind& playback, const spSoundKind& record);

// The devices of the settings (the system's default where none is chosen or
// the chosen one is gone) as the computer has them now.
spMissingSound MissingSoundDevices();
