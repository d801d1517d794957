/*
 * Writes and reads the text form of a Session. ToText emits the v, o, s, optional c and t lines.
 * For each media section it then emits an m line, an optional c line, one rtpmap per format with
 * its fmtp, then ptime and direction. Parse reads line by line and requires the first non-empty
 * line to be v=0. Once an m line has been seen, c and a lines attach to the most recent one.
 * rtpmap and fmtp only refine formats already listed on that m line.
 */
#include "sdp/sdp_text.h"

#include <charconv>
#include <cstdio>
#include <vector>

namespace telvane::sdp {
namespace {

// A static payload assignment, applied when an m line lists the number; a later rtpmap overrides
// the name and clock rate.
struct StaticFormat {
    int payload_type;
    const char* name;
    int clock_rate;
};

// The audio payload types that need no rtpmap line.
constexpr StaticFormat kStaticFormats[] = {
    {0, "PCMU", 8000}, {3, "GSM", 8000}, {4, "G723", 8000},  {8, "PCMA", 8000},
    {9, "G722", 8000}, {13, "CN", 8000}, {18, "G729", 8000},
};

// Empty pieces are dropped, so a run of separators counts as one and edge separators add nothing:
// Split("a  b ", ' ') gives {"a", "b"}. The loop runs up to start == size so that the last piece
// is taken.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The whole text must be digits giving a value in 0..max. Empty text, trailing characters and int
// overflow fail; a minus sign parses but is rejected by the value < 0 check.
std::optional<int> Number(std::string_view text, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 0 || value > max) return std::nullopt;
    return value;
}

// "IN IP4 address[/ttl]" gives the address; other network kinds give none.
std::string ConnectionAddress(std::string_view value) {
    const std::vector<std::string_view> words = Split(value, ' ');
    if (words.size() != 3 || words[0] != "IN" || words[1] != "IP4") return {};
    // Any form other than exactly three words yields an empty address, which DecidePeerDescription
    // treats as refusal when it is the session address.
    return std::string(words[2].substr(0, words[2].find('/')));
}

bool ParseMediaLine(std::string_view value, Media& media) {
    const std::vector<std::string_view> words = Split(value, ' ');
    if (words.size() < 3) return false;
    media.type = std::string(words[0]);
    // A "/count" suffix on the port is dropped; the port itself must be in 0..65535.
    const std::optional<int> port = Number(words[1].substr(0, words[1].find('/')), 65535);
    if (!port) return false;
    media.port = *port;
    media.protocol = std::string(words[2]);
    for (std::size_t i = 3; i < words.size(); ++i) {
        const std::optional<int> payload_type = Number(words[i], 127);
        // A format entry that is not a number in 0..127 is skipped rather than failing the line.
        if (!payload_type) continue;
        Format format;
        format.payload_type = *payload_type;
        // An unknown payload type keeps an empty name and a clock rate of 0 until an rtpmap names
        // it.
        for (const StaticFormat& known : kStaticFormats) {
            if (known.payload_type == *payload_type) {
                format.name = known.name;
                format.clock_rate = known.clock_rate;
            }
        }
        media.formats.push_back(std::move(format));
    }
    return true;
}

// "<pt> <rest>" of rtpmap and fmtp.
Format* AttributeFormat(Media& media, std::string_view value, std::string_view& rest) {
    const std::size_t blank = value.find(' ');
    if (blank == std::string_view::npos) return nullptr;
    const std::optional<int> payload_type = Number(value.substr(0, blank), 127);
    if (!payload_type) return nullptr;
    // rest is set only once the payload type parses. A payload type that is not on the m line
    // gives null, so attributes for unlisted formats are ignored.
    rest = value.substr(blank + 1);
    for (Format& format : media.formats) {
        if (format.payload_type == *payload_type) return &format;
    }
    return nullptr;
}

void ParseMediaAttribute(std::string_view value, Media& media) {
    const std::size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    // An attribute without a colon, such as "sendonly", gets an empty argument.
    const std::string_view argument =
        colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    std::string_view rest;
    if (name == "rtpmap") {
        Format* format = AttributeFormat(media, argument, rest);
        if (!format) return;
        const std::vector<std::string_view> parts = Split(rest, '/');
        // Needs at least "name/rate"; a third part such as a channel count is ignored. A bad rate
        // leaves the format unchanged.
        if (parts.size() < 2) return;
        const std::optional<int> rate = Number(parts[1], 1000000);
        if (!rate) return;
        format->name = std::string(parts[0]);
        format->clock_rate = *rate;
    } else if (name == "fmtp") {
        Format* format = AttributeFormat(media, argument, rest);
        if (format) format->fmtp = std::string(rest);
    } else if (name == "sendrecv" || name == "sendonly" || name == "recvonly" ||
               name == "inactive") {
        // A later direction attribute replaces an earlier one.
        media.direction = std::string(name);
    } else if (name == "ptime") {
        // A ptime that does not parse leaves any earlier value in place.
        if (const std::optional<int> ptime = Number(argument, 100000)) media.ptime_ms = *ptime;
    }
}

}  // namespace

std::string ToText(const Session& session) {
    std::string text;
    auto line = [&text](std::string_view kind, const std::string& value) {
        text.append(kind).append("=").append(value).append("\r\n");
    };
    line("v", "0");
    line("o", session.origin_user + " " + session.session_id + " " + session.session_version +
                  " IN IP4 " + session.origin_address);
    line("s", session.session_name);
    if (!session.connection_address.empty()) line("c", "IN IP4 " + session.connection_address);
    line("t", session.time_start + " " + session.time_stop);
    for (const Media& media : session.media) {
        std::string formats;
        for (const Format& format : media.formats) {
            formats += " " + std::to_string(format.payload_type);
        }
        line("m", media.type + " " + std::to_string(media.port) + " " + media.protocol + formats);
        if (!media.connection_address.empty()) line("c", "IN IP4 " + media.connection_address);
        for (const Format& format : media.formats) {
            // Every format gets an rtpmap line, static ones included; an fmtp line follows only
            // when the fmtp text is non-empty.
            line("a", "rtpmap:" + std::to_string(format.payload_type) + " " + format.name + "/" +
                          std::to_string(format.clock_rate));
            if (!format.fmtp.empty()) {
                line("a", "fmtp:" + std::to_string(format.payload_type) + " " + format.fmtp);
            }
        }
        if (media.ptime_ms) line("a", "ptime:" + std::to_string(*media.ptime_ms));
        if (!media.direction.empty()) line("a", media.direction);
    }
    return text;
}

std::optional<Session> Parse(std::string_view text) {
    Session session;
    // The "SIP" defaults are cleared so that a text without o or s lines reads as empty values.
    // The time fields keep their "0" defaults.
    session.origin_user.clear();
    session.session_name.clear();
    bool first = true;
    for (std::string_view line : Split(text, '\n')) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        // A line not in "k=" form before v=0 refuses the text; after v=0 such a line is skipped.
        if (line.size() < 2 || line[1] != '=') {
            if (first) return std::nullopt;
            continue;
        }
        const char kind = line[0];
        const std::string_view value = line.substr(2);
        if (first) {
            if (kind != 'v' || value != "0") return std::nullopt;
            first = false;
            continue;
        }
        // Taken before the switch, so s and t lines count only before the first m line.
        Media* media = session.media.empty() ? nullptr : &session.media.back();
        switch (kind) {
            case 'o': {
                const std::vector<std::string_view> words = Split(value, ' ');
                // An origin without six words and IN IP4 leaves all the origin fields as they
                // were.
                if (words.size() == 6 && words[3] == "IN" && words[4] == "IP4") {
                    session.origin_user = std::string(words[0]);
                    session.session_id = std::string(words[1]);
                    session.session_version = std::string(words[2]);
                    session.origin_address = std::string(words[5]);
                }
                break;
            }
            case 's':
                if (!media) session.session_name = std::string(value);
                break;
            case 'c':
                (media ? media->connection_address : session.connection_address) =
                    ConnectionAddress(value);
                break;
            case 't':
                if (!media) {
                    const std::vector<std::string_view> words = Split(value, ' ');
                    if (words.size() == 2) {
                        session.time_start = std::string(words[0]);
                        session.time_stop = std::string(words[1]);
                    }
                }
                break;
            case 'm': {
                Media next;
                // One malformed m line refuses the whole description.
                if (!ParseMediaLine(value, next)) return std::nullopt;
                session.media.push_back(std::move(next));
                break;
            }
            case 'a':
                // Attributes before the first m line are dropped.
                if (media) ParseMediaAttribute(value, *media);
                break;
            default:
                break;
        }
    }
    // Text with no non-empty line never reached v=0 and fails.
    if (first) return std::nullopt;
    return session;
}

}  // namespace telvane::sdp
