#include "input/pad_button.h"

#include "buttons/bitmap_button.h"

void ShowPadButton(wxWindow* button, bool pressed) {
    auto* skinned = dynamic_cast<spBitmapButton*>(button);
    if (skinned == nullptr) return;
    if (pressed) {
        skinned->SetHighlight();
    } else {
        skinned->ClearHighlight();
    }
}
