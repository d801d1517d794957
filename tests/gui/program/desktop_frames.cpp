#include "desktop_frames.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "desktop_tools.h"

namespace desktop {

namespace {

// The number after key in text ("Width: 320" with key "Width:"); -1 when
// the key is not there.
int NumberAfter(const std::string& text, const std::string& key) {
    const auto at = text.find(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// How long a window must keep still to count as settled.
constexpr std::chrono::milliseconds kStill(600);

}  // namespace

Rect Frame(const std::string& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const std::string extents = Run("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    const auto equals = extents.find(" = ");
    if (equals == std::string::npos) return {};
    int sides[4] = {};
    std::istringstream numbers(extents.substr(equals + 3));
    for (int& side : sides) {
        char comma = 0;
        if (!(numbers >> side)) return {};
        numbers >> comma;
    }
    const std::string client = Run("xwininfo -id " + window + " 2>/dev/null");
    const int x = NumberAfter(client, "Absolute upper-left X:");
    const int y = NumberAfter(client, "Absolute upper-left Y:");
    const int width = NumberAfter(client, "Width:");
    const int height = NumberAfter(client, "Height:");
    if (width <= 0 || height <= 0) return {};
    return {x - sides[0], y - sides[2], width + sides[0] + sides[1], height + sides[2] + sides[3]};
}

std::vector<std::string> Stacking() {
    // "_NET_CLIENT_LIST_STACKING(WINDOW): window id # 0x600007, 0x800003"
    const std::string text = Run("xprop -root _NET_CLIENT_LIST_STACKING 2>/dev/null");
    std::vector<std::string> windows;
    auto at = text.find('#');
    while (at != std::string::npos && (at = text.find("0x", at)) != std::string::npos) {
        windows.push_back(std::to_string(std::strtoul(text.c_str() + at, nullptr, 16)));
        at += 2;
    }
    return windows;
}

std::string WaitForNewTopWindow(const std::vector<std::string>& known, int timeout_ms) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeout_ms);
    std::string window;
    Rect last;
    auto still_since = steady_clock::now();
    while (steady_clock::now() < end) {
        const std::vector<std::string> now = Stacking();
        const std::string top = now.empty() ? std::string() : now.back();
        if (!top.empty() && std::find(known.begin(), known.end(), top) == known.end()) {
            const Rect frame = Frame(top);
            if (top != window || !(frame == last)) {
                window = top;
                last = frame;
                still_since = steady_clock::now();
            } else if (frame.width > 0 && steady_clock::now() - still_since > kStill) {
                return window;
            }
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    return {};
}

bool WaitUntilStill(const std::vector<std::string>& windows, int timeout_ms) {
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeout_ms);
    std::vector<Rect> last;
    auto still_since = steady_clock::now();
    while (steady_clock::now() < end) {
        std::vector<Rect> frames;
        for (const std::string& window : windows) frames.push_back(Frame(window));
        const bool told = std::all_of(frames.begin(), frames.end(),
                                      [](const Rect& frame) { return frame.width > 0; });
        const bool same = std::equal(frames.begin(), frames.end(), last.begin(), last.end(),
                                     [](const Rect& a, const Rect& b) { return a == b; });
        if (!told || !same) {
            last = frames;
            still_since = steady_clock::now();
        } else if (steady_clock::now() - still_since > kStill) {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
}

}  // namespace desktop
