/*
 * Moves the X pointer into a window and fingerprints the cursor image the server then shows. It
 * opens a display connection of its own, which the unique_ptr closes on every return. The result
 * has the form "WxH@xhot,yhot#hash", where the hash covers the comma-joined pixel values.
 */
#include "pointer_shape.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>

namespace desktop {

std::string PointerShape(const std::string& window, int x, int y) {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    int event_base = 0;
    int error_base = 0;
    if (!display || !XFixesQueryExtension(display.get(), &event_base, &error_base)) return {};
    // The window id is read as a decimal number; text that is not a number gives window 0.
    const Window target = std::strtoul(window.c_str(), nullptr, 10);
    XWarpPointer(display.get(), None, target, 0, 0, 0, 0, x, y);
    // The sync makes the server handle the warp before the cursor is read, so the image belongs to
    // the new position.
    XSync(display.get(), False);
    XFixesCursorImage* image = XFixesGetCursorImage(display.get());
    if (image == nullptr) return {};
    std::string pixels;
    // One factor is widened to size_t before the multiply, so the product is not computed in int.
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    for (std::size_t k = 0; k < count; ++k) pixels += std::to_string(image->pixels[k]) + ",";
    const std::string shape = std::to_string(image->width) + "x" + std::to_string(image->height) +
                              "@" + std::to_string(image->xhot) + "," +
                              std::to_string(image->yhot) + "#" +
                              std::to_string(std::hash<std::string_view>{}(pixels));
    XFree(image);
    return shape;
}

}  // namespace desktop
