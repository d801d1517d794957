#include "buttons/bitmap_toggle_button.h"

wxIMPLEMENT_DYNAMIC_CLASS(spBitmapToggleButton, spBitmapButton);

spBitmapToggleButton::spBitmapToggleButton() {
    Bind(wxEVT_BUTTON, &spBitmapToggleButton::OnClick, this);
}

void spBitmapToggleButton::SetValue(bool checked) {
    m_checked = checked;
    const wxBitmap& image = checked ? m_checked_image : m_unchecked_image;
    if (image.IsOk()) SetNormalBitmap(image);
}

void spBitmapToggleButton::SetCheckedBitmap(const wxBitmap& image) {
    m_checked_image = image;
    if (m_checked) SetNormalBitmap(image);
}

void spBitmapToggleButton::SetUncheckedBitmap(const wxBitmap& image) {
    m_unchecked_image = image;
    if (!m_checked) SetNormalBitmap(image);
}

// Runs before the click leaves the button, so its parents see the new state.
void spBitmapToggleButton::OnClick(wxCommandEvent& event) {
    if (event.GetEventObject() == this) {
        SetValue(!m_checked);
        event.SetInt(m_checked ? 1 : 0);
    }
    event.Skip();
}
