#pragma once

#include <optional>
#include <string>
#include <vector>

namespace telvane::sdp {

// One payload format of a media line: its number, the rtpmap name and clock
// rate (or the static assignment when the line has no rtpmap) and its fmtp.
struct Format {
    int payload_type = 0;
    std::string name;
    int clock_rate = 0;
    std::string fmtp;
};

struct Media {
    std::string type;  // "audio", "video", ...
    int port = 0;
    std::string protocol;  // "RTP/AVP"
    std::vector<Format> formats;
    std::optional<int> ptime_ms;
    // "sendrecv", "sendonly", "recvonly" or "inactive"; empty when absent.
    std::string direction;
    // A connection line inside the media section. Kept for what reads the
    // text, but the decisions go by the session's connection line alone.
    std::string connection_address;

    const Format* FindByName(std::string_view name) const;
    const Format* FindByPayloadType(int payload_type) const;
};

// A session description with the one connection and origin form the engine
// speaks: IN IP4.
struct Session {
    std::string origin_user = "SIP";
    std::string session_id;
    std::string session_version;
    std::string origin_address;
    std::string session_name = "SIP";
    std::string connection_address;  // session level; empty when absent
    std::string time_start = "0";
    std::string time_stop = "0";
    std::vector<Media> media;
};

// Case-insensitive name comparison, as codec names are compared.
bool SameName(std::string_view a, std::string_view b);

}  // namespace telvane::sdp
