// A far end's description as the call takes it: the decision on its audio
// lines against the call's codec list, and the answer built to it. The
// first byte picks the settings, the rest is the description's text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sdp/local_description.h"
#include "sdp/peer_decision.h"
#include "sdp/sdp_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace telvane::sdp;
    if (size < 1) return 0;
    static const std::vector<ListCodec> ours = {
        {0, "PCMU", 8000, 160},  {8, "PCMA", 8000, 160},  {4, "G723", 8000, 240},
        {18, "G729", 8000, 160}, {97, "iLBC", 8000, 240}, {101, "telephone-event", 8000, 160},
        {13, "CN", 8000, 160}};
    ApplySettings settings;
    settings.ptime_ms = (data[0] & 0x0F) * 10;
    settings.g723_annex_a = (data[0] >> 4) % 3;
    settings.g729_annex_b = (data[0] >> 6) % 3;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto peer = Parse(text);
    if (!peer) return 0;
    const PeerDecision decision = DecidePeerDescription(*peer, ours, settings);
    if (decision.codec) {
        if (decision.codec->list_index < 0 ||
            decision.codec->list_index >= static_cast<int>(ours.size()) ||
            decision.codec->packet.samples <= 0) {
            std::abort();
        }
    }
    if (decision.accepted && (decision.port < 0 || decision.port > 65535)) std::abort();
    LocalSide local;
    local.local_address = "127.0.0.1";
    local.rtp_port = 4000;
    local.codecs = ours;
    if (!Parse(ToText(BuildAnswer(local, *peer)))) std::abort();
    return 0;
}
