#pragma once
// The skinned push button: drawn wholly from images over the skin under it.
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/control.h>

#include "buttons/deferred_bitmap.h"

class spBitmapButton : public wxControl {
  public:
    spBitmapButton() = default;
    spBitmapButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                   const wxBitmap& pressed = wxNullBitmap, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxBU_AUTODRAW,
                   const wxValidator& validator = wxDefaultValidator,
                   const wxString& name = "spBitmapButton") {
        Create(parent, id, normal, pressed, pos, size, style, validator, name);
    }

    bool Create(wxWindow* parent, wxWindowID id, const wxBitmap& normal,
                const wxBitmap& pressed = wxNullBitmap, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxBU_AUTODRAW,
                const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "spBitmapButton");

    virtual void SetDefault() {}
    virtual void SetHighlight();
    virtual void ClearHighlight();
    virtual bool SendClick();
    virtual wxSize GetBitmapSize() const;
    virtual void OnSetBitmap();

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override;
    void Command(wxCommandEvent&) override {}

    void SetNormalBitmap(const wxBitmap& image);
    void SetPressedBitmap(const spDeferredBitmap& image);
    // An image that does not load (a deferred one: whose file is missing)
    // leaves the button without hover mode.
    void SetHoverBitmap(const wxBitmap& image);
    void SetHoverBitmap(const spDeferredBitmap& image, bool exists);
    void SetFocusBitmap(const spDeferredBitmap& image);
    void SetDisabledBitmap(const spDeferredBitmap& image);

    // The image the button shows in its present state.
    const wxBitmap& GetCurrentBitmap() const;
    bool IsPressed() const { return m_pressed; }
    bool IsHovering() const { return m_hovering; }
    bool IsHoverMode() const { return m_hover_mode; }
    const wxBitmap& GetHoverBitmap() const { return m_hover.Get(); }

    // Paints the button into dc as onto a client area of that size.
    void Draw(wxDC& dc, const wxSize& size) const;

  protected:
    wxSize DoGetBestSize() const override;
    const wxBitmap& GetNormalBitmap() const { return m_normal; }

  private:
    void SetPressed(bool pressed);
    void SetHovering(bool hovering);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureChanged(wxMouseCaptureChangedEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnSetFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);

    wxBitmap m_normal;
    spDeferredBitmap m_pressed_image;
    spDeferredBitmap m_hover;
    spDeferredBitmap m_disabled;
    bool m_hovering = false;
    bool m_focused = false;
    bool m_pressed = false;
    bool m_hover_mode = false;

    wxDECLARE_DYNAMIC_CLASS(spBitmapButton);
    wxDECLARE_EVENT_TABLE();
};
