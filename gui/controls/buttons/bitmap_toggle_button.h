#pragma once
// A two-state skinned button: each click flips it between its checked and
// unchecked pictures.
#include "buttons/bitmap_button.h"

class spBitmapToggleButton : public spBitmapButton {
  public:
    spBitmapToggleButton();

    virtual void SetValue(bool checked);
    virtual bool GetValue() const { return m_checked; }
    void SetCheckedBitmap(const wxBitmap& image);
    void SetUncheckedBitmap(const wxBitmap& image);

  private:
    void OnClick(wxCommandEvent& event);

    bool m_checked = false;
    wxBitmap m_checked_image;
    wxBitmap m_unchecked_image;

    wxDECLARE_DYNAMIC_CLASS(spBitmapToggleButton);
};
