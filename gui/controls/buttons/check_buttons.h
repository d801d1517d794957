#pragma once

#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>

// The toolkit's check box and radio button as the layouts create them. A
// label colour from the skin is drawn by the toolkit in every state, so a
// disabled control would look as enabled as its neighbours; while the
// control is disabled its label takes the toolkit's colour of disabled text
// instead, and the skin's colour again once it is enabled.
template <class Base>
class spSkinnedCheck : public Base {
  public:
    using Base::Base;

    bool SetForegroundColour(const wxColour& colour) override {
        m_skin_colour = colour;
        return Base::SetForegroundColour(ShownColour(this->IsEnabled()));
    }

  protected:
    void DoEnable(bool enable) override {
        Base::DoEnable(enable);
        if (m_skin_colour.IsOk()) Base::SetForegroundColour(ShownColour(enable));
    }

  private:
    wxColour ShownColour(bool enabled) const {
        if (enabled || !m_skin_colour.IsOk()) return m_skin_colour;
        return wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);
    }

    wxColour m_skin_colour;
};

using spCheckBox = spSkinnedCheck<wxCheckBox>;
using spRadioButton = spSkinnedCheck<wxRadioButton>;
