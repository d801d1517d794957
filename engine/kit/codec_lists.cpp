/*
 * Turns the kit's codec table into the codec lists. Build reads every entry by index, keeps the
 * offered indices in full and puts one space-separated name list into each bandwidth class.
 * ApplyPreferences matches a preference text against the table and the class's list to fill
 * preferred, so it depends on a prior Build.
 */
#include "kit/codec_lists.h"

#include <algorithm>
#include <cctype>

#include "trace/trace.h"

namespace telvane {
namespace {

bool IsEventCodec(const std::string& name) {
    return name == "telephone-event" || name == "CN";
}

// Splits on every non-alphanumeric character and drops empty pieces: "PCMU, G722;;iLBC" gives
// PCMU, G722, iLBC.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word.push_back(c);
        } else if (!word.empty()) {
            words.push_back(std::move(word));
            word.clear();
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::vector<KitCodec> ReadCodecs(VoiceKit* kit) {
    std::vector<KitCodec> codecs;
    if (!kit) return codecs;
    const int count = kit->NumOfCodecs();
    for (int index = 0; index < count; ++index) {
        KitCodec codec;
        // A failed read still takes a slot, with an empty name, so positions keep matching the
        // kit's indices.
        if (kit->GetCodec(index, codec) < 0) codec.name.clear();
        codecs.push_back(std::move(codec));
    }
    return codecs;
}

bool KitHas(const std::vector<KitCodec>& codecs, const std::string& name) {
    return std::any_of(codecs.begin(), codecs.end(),
                       [&](const KitCodec& codec) { return codec.name == name; });
}

}  // namespace

void CodecLists::Build(VoiceKit* kit) {
    const std::vector<KitCodec> codecs = ReadCodecs(kit);
    std::string names;
    full.clear();
    for (std::size_t index = 0; index < codecs.size(); ++index) {
        const std::string& name = codecs[index].name;
        if (name == "red") continue;
        // Event codecs stay in full but leave the name list, which every class receives; full
        // stops growing at kMaxIndices entries.
        if (full.size() < kMaxIndices) full.push_back(static_cast<int>(index));
        if (IsEventCodec(name)) continue;
        if (!names.empty()) names += ' ';
        names += name;
    }
    allowed.fill(names);
    preferred.clear();
}

std::string CodecLists::ApplyPreferences(VoiceKit* kit, int bandwidth_class,
                                         const std::string& preferences) {
    if (bandwidth_class < 0 || bandwidth_class >= 4) bandwidth_class = 0;
    const std::vector<KitCodec> codecs = ReadCodecs(kit);
    std::string wanted = preferences;
    // Pass 0 tries the preferences. If nothing matches, pass 1 tries the class's allowed list, and
    // if that also fails the allowed list itself is returned.
    for (int pass = 0; pass < 2; ++pass) {
        const std::string allowed_text =
            " " + allowed[static_cast<std::size_t>(bandwidth_class)] + " ";
        preferred.clear();
        std::string result;
        if (wanted.size() > 255) wanted.resize(255);
        TV_LOG(0, VRX_TRACE_VOICE_KIT, "GIPSVE_GetNofCodecs() returns %d",
               kit ? kit->NumOfCodecs() : -1);
        for (const std::string& word : Words(wanted)) {
            if (!KitHas(codecs, word)) {
                TV_LOG(0, VRX_TRACE_VOICE_KIT,
                       "Codec preference %s skipped: the voice kit has no such codec",
                       word.c_str());
                continue;
            }
            for (std::size_t index = 0; index < codecs.size(); ++index) {
                const std::string& name = codecs[index].name;
                if (name.empty() || name == "red" || IsEventCodec(name) || name != word) continue;
                if (allowed_text.find(" " + name + " ") == std::string::npos) continue;
                if (!result.empty()) result += ' ';
                result += name;
                if (preferred.size() < kMaxIndices) preferred.push_back(static_cast<int>(index));
            }
        }
        // Example: allowed is "PCMU PCMA G722", preferences are "G722 opus PCMU", and the kit
        // holds PCMU, PCMA, G722 and telephone-event at 0 to 3. Opus is skipped, result is "G722
        // PCMU" and preferred becomes 2, 0, 3.
        if (!preferred.empty()) {
            for (std::size_t index = 0; index < codecs.size(); ++index) {
                if (IsEventCodec(codecs[index].name) && preferred.size() < kMaxIndices) {
                    preferred.push_back(static_cast<int>(index));
                }
            }
            return result;
        }
        wanted = allowed[static_cast<std::size_t>(bandwidth_class)];
    }
    return wanted;
}

}  // namespace telvane
