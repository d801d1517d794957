#pragma once
// A skinned control's picture that is read from its file only when first
// shown. A button's pressed, hover and disabled pictures are seldom all
// needed, and each one decoded holds width x height x 4 bytes for as long
// as the button lives.
#include <wx/bitmap.h>

#include <functional>
#include <utility>

class spDeferredBitmap {
  public:
    spDeferredBitmap() = default;
    // A picture already in memory.
    spDeferredBitmap(const wxBitmap& bitmap) : m_bitmap(bitmap), m_read(true) {}  // NOLINT
    // A picture that read gives on the first Get.
    explicit spDeferredBitmap(std::function<wxBitmap()> read) : m_read_picture(std::move(read)) {}

    // The picture, read now if it was not yet; wxNullBitmap when it cannot be.
    const wxBitmap& Get() const {
        if (!m_read) {
            if (m_read_picture) m_bitmap = m_read_picture();
            m_read_picture = nullptr;
            m_read = true;
        }
        return m_bitmap;
    }

  private:
    mutable wxBitmap m_bitmap;
    mutable std::function<wxBitmap()> m_read_picture;
    mutable bool m_read = false;
};
