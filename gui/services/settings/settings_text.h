#pragma once
// How the settings files' bytes become text and text becomes bytes.
//
// The program writes UTF-8, but a file may also hold lines an older program
// or the user's editor wrote in Latin-1. Each line is read on its own: as
// UTF-8 where it is valid UTF-8, else as Latin-1, so that one line in the
// other encoding never changes how the others read (and a save then writes
// them all back in UTF-8 with the characters they had). A UTF-8 byte order
// mark is skipped; a UTF-16 or UTF-32 one reads the file in that encoding,
// as the toolkit does. Text is written as UTF-8.
#include <wx/strconv.h>

class spSettingsTextConv : public wxMBConv {
  public:
    size_t ToWChar(wchar_t* dst, size_t dst_length, const char* src,
                   size_t src_length = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dst_length, const wchar_t* src,
                     size_t src_length = wxNO_LEN) const override;
    wxMBConv* Clone() const override { return new spSettingsTextConv; }
};
