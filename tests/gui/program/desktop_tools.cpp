#include "desktop_tools.h"

#include <stdio.h>
#include <stdlib.h>

#include <cstring>

#include <filesystem>
#include <thread>

namespace desktop {

std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
    return out;
}

namespace {

std::string FirstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

std::string FindWindow(const std::string& title) {
    return FirstLine(Run("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
}

}  // namespace

std::string WaitForWindow(const std::string& title, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        const std::string id = FindWindow(title);
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return {};
}

bool WaitForWindowGone(const std::string& title, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    do {
        if (FindWindow(title).empty()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void Type(const std::string& window, const std::string& text) {
    Run("xdotool windowfocus --sync " + window + " type --delay 30 '" + text + "'");
}

void Keys(const std::string& window, const std::string& keys) {
    Run("xdotool windowfocus --sync " + window + " key --delay 30 " + keys);
}

void Click(const std::string& window, int x, int y) {
    Run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " " +
        std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void Screenshot(const std::string& name) {
    std::filesystem::create_directories(ARTEFACT_DIR);
    // Let the last drawing reach the screen first.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Run(std::string("import -window root ") + ARTEFACT_DIR + "/" + name + ".png");
}

long Difference(const std::string& first, const std::string& second, const std::string& area) {
    const std::string dir = ARTEFACT_DIR;
    const std::string out = Run("compare -metric AE '" + dir + "/" + first + ".png[" + area +
                                "]' '" + dir + "/" + second + ".png[" + area + "]' null: 2>&1");
    return out.empty() ? -1 : std::atol(out.c_str());
}

namespace {

Point Geometry(const std::string& window, const char* first, const char* second) {
    const std::string shell = Run("xdotool getwindowgeometry --shell " + window);
    auto value = [&](const char* key) {
        const auto at = shell.find(key);
        return at == std::string::npos ? 0 : std::atoi(shell.c_str() + at + std::strlen(key));
    };
    return {value(first), value(second)};
}

}  // namespace

Point Position(const std::string& window) {
    return Geometry(window, "X=", "Y=");
}

Point Size(const std::string& window) {
    return Geometry(window, "WIDTH=", "HEIGHT=");
}

}  // namespace desktop
