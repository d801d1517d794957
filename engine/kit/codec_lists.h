#pragma once

#include <array>
#include <string>
#include <vector>

#include "kit/voice_kit.h"

namespace telvane {

// The codec lists built from the kit's table: the allowed names per
// bandwidth class, every index but "red", and the preferred indices that
// the bandwidth class and the codec preferences choose.
struct CodecLists {
    static constexpr std::size_t kMaxIndices = 16;

    std::array<std::string, 4> allowed;
    std::vector<int> full;
    std::vector<int> preferred;

    // Rebuilds the allowed and full lists from the kit (none without a kit).
    void Build(VoiceKit* kit);

    // Fills `preferred` from the preference text and returns the text that
    // the codec preferences take. A class of 4 or more counts as 0.
    std::string ApplyPreferences(VoiceKit* kit, int bandwidth_class,
                                 const std::string& preferences);
};

}  // namespace telvane
