/*
 * Turns a parsed peer session description into what the call's channel should do.
 * DecidePeerDescription walks the audio lines in order, accepts a held line at once, skips lines
 * it cannot send to, and asks ChooseCodec for a codec. ChooseCodec takes the first peer format
 * that the call's list also has. It fills a SendCodec using SendPacketSize for the packet size and
 * SilenceSuppression for the annex or comfort noise choice. The address and origin are copied
 * before any check, so a refused decision still carries them.
 */
#include "sdp/peer_decision.h"

#include <arpa/inet.h>
#include <algorithm>

namespace telvane::sdp {
namespace {

bool IsNullAddress(const std::string& address) {
    in_addr value{};
    return inet_pton(AF_INET, address.c_str(), &value) == 1 && value.s_addr == 0;
}

// The voice kit sends to a dotted IPv4 address only, and its RTCP goes to
// the port above the RTP port, which must exist too. A line we cannot send
// to is no line to accept: the call would stand connected and silent.
bool CanSendTo(const std::string& address, int port) {
    in_addr value{};
    return inet_pton(AF_INET, address.c_str(), &value) == 1 && port >= 1 && port < 65535;
}

// ptime capped at `cap` and rounded down to a multiple of `step`.
int Rounded(int ptime_ms, int cap, int step) {
    // Example: Rounded(45, 40, 10) caps 45 at 40 and gives 40. Rounded(25, 90, 30) gives 25 / 30 *
    // 30 = 0, which SendPacketSize treats as the codec's own size.
    return std::min(ptime_ms, cap) / step * step;
}

bool FmtpSays(const Format& format, const std::string& setting) {
    // A plain, case-sensitive substring search over the whole fmtp text.
    return format.fmtp.find(setting) != std::string::npos;
}

bool SilenceSuppression(const ListCodec& ours, const Format& theirs, const Media& line,
                        const ApplySettings& settings) {
    if (ours.name == "G723") {
        // A setting of 0 or 1 forces suppression off or on. From 2 up the peer decides, and only
        // an explicit "annexa=no" in its fmtp turns suppression off.
        if (settings.g723_annex_a < 2) return settings.g723_annex_a != 0;
        return !FmtpSays(theirs, "annexa=no");
    }
    if (ours.name == "G729") {
        if (settings.g729_annex_b < 2) return settings.g729_annex_b != 0;
        return !FmtpSays(theirs, "annexb=no");
    }
    // Any other codec suppresses silence only when the peer's line lists a CN format.
    return line.FindByName("CN") != nullptr;
}

std::optional<SendCodec> ChooseCodec(const Media& line, const std::vector<ListCodec>& codecs,
                                     const ApplySettings& settings) {
    // The peer's order wins: the outer loop runs over the peer's formats, so the first peer format
    // found in the list is chosen even when the list ranks another codec higher. list_index
    // records where the chosen codec sits in the list.
    for (const Format& theirs : line.formats) {
        for (std::size_t index = 0; index < codecs.size(); ++index) {
            const ListCodec& ours = codecs[index];
            // DTMF events and comfort noise are never chosen as the speech codec.
            if (ours.name == "telephone-event" || ours.name == "CN") continue;
            if (!SameName(ours.name, theirs.name)) continue;
            SendCodec chosen;
            chosen.list_index = static_cast<int>(index);
            chosen.payload_type = theirs.payload_type;
            // The line's own ptime comes first; without one the setting is used, and a setting of
            // 0 means the codec's own packet size.
            chosen.ptime_ms = line.ptime_ms.value_or(settings.ptime_ms);
            chosen.packet = SendPacketSize(ours, chosen.ptime_ms);
            chosen.silence_suppression = SilenceSuppression(ours, theirs, line, settings);
            const Format* cn = line.FindByName("CN");
            // G723 and G729 handle silence through their annexes, so a CN payload type is set only
            // for other codecs.
            if (cn && ours.name != "G723" && ours.name != "G729") {
                chosen.comfort_noise_payload_type = cn->payload_type;
            }
            return chosen;
        }
    }
    return std::nullopt;
}

}  // namespace

// Example: IPCMWB at 25 ms rounds to 20 and gives 320 samples with rounded_ms 20. G723 at 100 ms
// is capped at 90 and gives 720 samples.
PacketSize SendPacketSize(const ListCodec& codec, int ptime_ms) {
    const std::string& name = codec.name;
    int rounded = 0;
    int samples_per_ms = 8;
    if (name == "IPCMWB") {
        rounded = Rounded(ptime_ms, 40, 10);
        samples_per_ms = 16;
    } else if (name == "PCMU" || name == "PCMA" || name == "EG711U" || name == "EG711A") {
        rounded = Rounded(ptime_ms, 40, 10);
    } else if (name == "G723") {
        rounded = Rounded(ptime_ms, 90, 30);
    } else if (name == "G729") {
        rounded = Rounded(ptime_ms, 90, 10);
    }
    // A result of 0 comes from a ptime of 0, a ptime below the step, or a codec not named above.
    // Each of these takes the codec's packet_samples and reports rounded_ms 0.
    if (rounded <= 0) return PacketSize{codec.packet_samples, 0};
    return PacketSize{rounded * samples_per_ms, rounded};
}

PeerDecision DecidePeerDescription(const Session& peer, const std::vector<ListCodec>& codecs,
                                   const ApplySettings& settings) {
    PeerDecision decision;
    decision.address = peer.connection_address;
    decision.origin_address = peer.origin_address;
    // Without a session connection address the decision is refused, because a media line's own
    // connection address is not used.
    if (peer.connection_address.empty()) return decision;
    for (const Media& line : peer.media) {
        if (line.type != "audio") continue;
        // The port is overwritten for each audio line tried, so a refused decision keeps the port
        // of the last audio line reached.
        decision.port = line.port;
        decision.held_by_peer = line.port == 0 || IsNullAddress(peer.connection_address) ||
                                line.direction == "sendonly" || line.direction == "inactive";
        // A held line is accepted without choosing a codec, so codec and dtmf_payload_type stay
        // empty.
        if (decision.held_by_peer) {
            decision.accepted = true;
            return decision;
        }
        if (!CanSendTo(peer.connection_address, line.port)) continue;
        std::optional<SendCodec> chosen = ChooseCodec(line, codecs, settings);
        if (!chosen) continue;
        decision.codec = chosen;
        if (const Format* events = line.FindByName("telephone-event")) {
            decision.dtmf_payload_type = events->payload_type;
        }
        decision.accepted = true;
        return decision;
    }
    // Reached when there is no audio line or none of them is usable; accepted stays false.
    return decision;
}

}  // namespace telvane::sdp
