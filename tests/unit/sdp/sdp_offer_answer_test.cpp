/*
 * Checks the offer, answer, peer decision and parser against fixed expected text and tables. Local
 * builds our side from a kit-shaped codec list, and Peer wraps a media section in a fixed session
 * header before parsing it. Offers are compared as whole text. Answers are compared through Names,
 * which reduces a media line to payload type, name and clock rate. Decisions are checked field by
 * field: codec, payload type, packet samples, silence suppression, comfort noise, DTMF type and
 * address. The iLBC and packet-size tests trace how packet times round and how a refused size is
 * retried.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdp/local_description.h"
#include "sdp/peer_decision.h"
#include "sdp/sdp_text.h"

namespace telvane::sdp {
namespace {

// A kit table in the shape the kit gives it: speech codecs, then the two
// event codecs. One speech codec sits on 101 to show it moves to 127.
std::vector<ListCodec> KitList() {
    // Both iLBC and telephone-event sit on 101. The offer test expects iLBC renumbered to 127
    // while the event codec keeps 101.
    return {
        {18, "G729", 8000, 160}, {0, "PCMU", 8000, 160},   {8, "PCMA", 8000, 160},
        {4, "G723", 8000, 240},  {101, "iLBC", 8000, 240}, {101, "telephone-event", 8000, 160},
        {13, "CN", 8000, 160},
    };
}

// A fixed now_seconds makes the o= and t= lines predictable enough to compare the offer as exact
// text.
LocalSide Local(std::vector<ListCodec> codecs = KitList()) {
    LocalSide local;
    local.local_address = "127.0.0.1";
    local.rtp_port = 10000;
    local.now_seconds = 1700000000;
    local.codecs = std::move(codecs);
    return local;
}

// Passing an empty session_connection leaves the description with media-level connection lines
// only.
Session Peer(const std::string& media_and_attributes,
             const std::string& session_connection = "c=IN IP4 127.0.0.2\r\n") {
    const std::string text = "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\n" + session_connection +
                             "t=0 0\r\n" + media_and_attributes;
    // A refused text fails the test here but still returns an empty Session, so the caller's
    // checks go on and report their own failures.
    std::optional<Session> session = Parse(text);
    EXPECT_TRUE(session) << text;
    return session.value_or(Session{});
}

// The channel count is left out, so "opus/48000/2" shows as "96:opus/48000"; entries are joined by
// single spaces.
std::string Names(const Media& media) {
    std::string text;
    for (const Format& format : media.formats) {
        text += (text.empty() ? "" : " ") + std::to_string(format.payload_type) + ":" +
                format.name + "/" + std::to_string(format.clock_rate);
    }
    return text;
}

// The m= line follows the list order with iLBC moved to 127. G729 gets annexb=yes from the
// setting, G723 gets annexa=no without one, and iLBC gets mode=30. The ptime line comes last. The
// origin uses now_seconds as both its session id and version, and the time line starts at it.
TEST(SdpOffer, CarriesTheListWithEventAndComfortNoiseTypes) {
    LocalSide local = Local();
    local.ptime_ms = 30;
    local.g729_annex_b = true;
    const std::string text = ToText(BuildOffer(local));
    EXPECT_EQ(text,
              "v=0\r\n"
              "o=SIP 1700000000 1700000000 IN IP4 127.0.0.1\r\n"
              "s=SIP\r\n"
              "c=IN IP4 127.0.0.1\r\n"
              "t=1700000000 0\r\n"
              "m=audio 10000 RTP/AVP 18 0 8 4 127 101 13\r\n"
              "a=rtpmap:18 G729/8000\r\n"
              "a=fmtp:18 annexb=yes\r\n"
              "a=rtpmap:0 PCMU/8000\r\n"
              "a=rtpmap:8 PCMA/8000\r\n"
              "a=rtpmap:4 G723/8000\r\n"
              "a=fmtp:4 annexa=no\r\n"
              "a=rtpmap:127 iLBC/8000\r\n"
              "a=fmtp:127 mode=30\r\n"
              "a=rtpmap:101 telephone-event/8000\r\n"
              "a=rtpmap:13 CN/8000\r\n"
              "a=ptime:30\r\n");
}

TEST(SdpOffer, HoldKeepsThePortAndSaysSendOnlyAndResumeSaysSendRecv) {
    LocalSide local = Local();
    local.want_hold = true;
    const Session offer = BuildOffer(local);
    EXPECT_EQ(offer.connection_address, "0.0.0.0");
    EXPECT_EQ(offer.origin_address, "127.0.0.1");
    EXPECT_EQ(offer.media.front().port, local.rtp_port);
    EXPECT_NE(ToText(offer).find("a=sendonly\r\n"), std::string::npos);

    local.want_hold = false;
    local.resume = true;
    const Session resume = BuildOffer(local);
    EXPECT_EQ(resume.connection_address, "127.0.0.1");
    EXPECT_EQ(resume.media.front().port, local.rtp_port);
    EXPECT_NE(ToText(resume).find("a=sendrecv\r\n"), std::string::npos);
    EXPECT_EQ(ToText(BuildOffer(Local())).find("a=send"), std::string::npos);
}

// The parser must read back everything the offer writes, so printing the parsed session gives the
// same text.
TEST(SdpOffer, RoundTripsThroughTheParser) {
    const Session offer = BuildOffer(Local());
    const std::optional<Session> parsed = Parse(ToText(offer));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(ToText(*parsed), ToText(offer));
}

struct AnswerCase {
    const char* what;
    std::vector<ListCodec> ours;
    std::string peer_connection;
    std::string peer_media;
    std::string answer_formats;
};

// CN 13 closes every answer, even when no speech codec is in common. The event codec is answered
// under our 101 whatever type the peer gave it, and only when the peer offered it.
// Case-insensitive name matching still answers with our spelling, so "pcma" comes back as
// "100:PCMA/8000".
TEST(SdpAnswer, Table) {
    const std::vector<ListCodec> g729_first = KitList();
    const std::vector<ListCodec> pcma_first = {{8, "PCMA", 8000, 160},
                                               {0, "PCMU", 8000, 160},
                                               {101, "telephone-event", 8000, 160},
                                               {13, "CN", 8000, 160}};
    const std::string c = "c=IN IP4 127.0.0.2\r\n";
    const std::vector<AnswerCase> cases = {
        {"our first choice wins under the offer's type, events go to 101", g729_first, c,
         "m=audio 4000 RTP/AVP 0 96 97\r\na=rtpmap:96 G729/8000\r\n"
         "a=rtpmap:97 telephone-event/8000\r\n",
         "96:G729/8000 101:telephone-event/8000 13:CN/8000"},
        {"names compare without case", pcma_first, c,
         "m=audio 4000 RTP/AVP 100\r\na=rtpmap:100 pcma/8000\r\n", "100:PCMA/8000 13:CN/8000"},
        {"static types need no rtpmap", pcma_first, c, "m=audio 4000 RTP/AVP 0 8\r\n",
         "8:PCMA/8000 13:CN/8000"},
        {"no telephone-event offered, none answered", pcma_first, c, "m=audio 4000 RTP/AVP 0\r\n",
         "0:PCMU/8000 13:CN/8000"},
        {"a line with port 0 is skipped for the next", pcma_first, c,
         "m=audio 0 RTP/AVP 8\r\nm=audio 4002 RTP/AVP 0\r\n", "0:PCMU/8000 13:CN/8000"},
        {"port 65534 is out of the answered range", pcma_first, c, "m=audio 65534 RTP/AVP 0\r\n",
         "13:CN/8000"},
        {"only telephone-event in common answers no codec", pcma_first, c,
         "m=audio 4000 RTP/AVP 101\r\na=rtpmap:101 telephone-event/8000\r\n", "13:CN/8000"},
        {"without a session connection nothing is answered", pcma_first, "",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 127.0.0.2\r\n", "13:CN/8000"},
    };
    for (const AnswerCase& test : cases) {
        const Session offer = Peer(test.peer_media, test.peer_connection);
        const Session answer = BuildAnswer(Local(test.ours), offer);
        // The answer always holds one media line, even when the peer sent two and the first had
        // port 0.
        ASSERT_EQ(answer.media.size(), 1u) << test.what;
        EXPECT_EQ(Names(answer.media.front()), test.answer_formats) << test.what;
    }
}

TEST(SdpAnswer, LocalAddressIsChosenTowardConnectionOrOrigin) {
    EXPECT_EQ(PeerAddressOf(Peer("m=audio 4000 RTP/AVP 0\r\n")), "127.0.0.2");
    EXPECT_EQ(PeerAddressOf(Peer("m=audio 4000 RTP/AVP 0\r\n", "c=IN IP4 0.0.0.0\r\n")),
              "127.0.0.2");
}

struct ApplyCase {
    const char* what;
    std::string connection;
    std::string media;
    ApplySettings settings;
    bool accepted;
    bool held;
    std::string codec;  // "" when none chosen
    int payload_type;
    int packet_samples;
    bool silence;
    int comfort_noise;  // -1 none
    int dtmf;           // -1 in band
};

TEST(SdpApply, Table) {
    const std::string c = "c=IN IP4 127.0.0.2\r\n";
    const ApplySettings plain;
    ApplySettings ptime30;
    ptime30.ptime_ms = 30;
    ApplySettings annex_forced_off;
    // Zero forces Annex B off; the plain settings leave silence to follow the peer's fmtp line.
    annex_forced_off.g729_annex_b = 0;
    const std::vector<ApplyCase> cases = {
        {"peer's first codec we have, its events type", c,
         "m=audio 4000 RTP/AVP 0 18 97\r\na=rtpmap:97 telephone-event/8000\r\n", plain, true, false,
         "PCMU", 0, 160, false, -1, 97},
        {"ptime 25 with PCMU rounds to 20 ms", c, "m=audio 4000 RTP/AVP 0\r\na=ptime:25\r\n", plain,
         true, false, "PCMU", 0, 160, false, -1, -1},
        {"ptime 100 with G723 caps at 90 ms", c, "m=audio 4000 RTP/AVP 4\r\na=ptime:100\r\n", plain,
         true, false, "G723", 4, 720, true, -1, -1},
        {"ptime 15 with G723 keeps the codec's own size", c,
         "m=audio 4000 RTP/AVP 4\r\na=ptime:15\r\n", plain, true, false, "G723", 4, 240, true, -1,
         -1},
        {"the setting stands in for a missing ptime", c, "m=audio 4000 RTP/AVP 8\r\n", ptime30,
         true, false, "PCMA", 8, 240, false, -1, -1},
        {"CN in the line turns silence suppression on", c,
         "m=audio 4000 RTP/AVP 0 98\r\na=rtpmap:98 CN/8000\r\n", plain, true, false, "PCMU", 0, 160,
         true, 98, -1},
        {"annexb=no from the peer turns G729 silence off", c,
         "m=audio 4000 RTP/AVP 18\r\na=fmtp:18 annexb=no\r\n", plain, true, false, "G729", 18, 160,
         false, -1, -1},
        {"a forced annex setting wins over the peer", c, "m=audio 4000 RTP/AVP 18\r\n",
         annex_forced_off, true, false, "G729", 18, 160, false, -1, -1},
        {"port 0 is hold by the peer, no codec changed", c, "m=audio 0 RTP/AVP 0\r\n", plain, true,
         true, "", 0, 0, false, -1, -1},
        {"connection 0.0.0.0 is hold by the peer", "c=IN IP4 0.0.0.0\r\n",
         "m=audio 4000 RTP/AVP 0\r\n", plain, true, true, "", 0, 0, false, -1, -1},
        {"sendonly is hold by the peer", c, "m=audio 4000 RTP/AVP 0\r\na=sendonly\r\n", plain, true,
         true, "", 0, 0, false, -1, -1},
        {"inactive is hold by the peer", c, "m=audio 4000 RTP/AVP 0\r\na=inactive\r\n", plain, true,
         true, "", 0, 0, false, -1, -1},
        {"recvonly, the answer to our hold, is no hold by the peer", c,
         "m=audio 4000 RTP/AVP 0\r\na=recvonly\r\n", plain, true, false, "PCMU", 0, 160, false, -1,
         -1},
        {"media-level connection lines alone are refused", "",
         "m=audio 4000 RTP/AVP 0\r\nc=IN IP4 127.0.0.2\r\n", plain, false, false, "", 0, 0, false,
         -1, -1},
        {"no codec in common is refused", c, "m=audio 4000 RTP/AVP 3\r\n", plain, false, false, "",
         0, 0, false, -1, -1},
        {"a name is no address the kit sends to", "c=IN IP4 far.example\r\n",
         "m=audio 4000 RTP/AVP 0\r\n", plain, false, false, "", 0, 0, false, -1, -1},
        {"nor is a dotted text that is no address", "c=IN IP4 999.1.1.1\r\n",
         "m=audio 4000 RTP/AVP 0\r\n", plain, false, false, "", 0, 0, false, -1, -1},
        {"port 65535 leaves RTCP no port", c, "m=audio 65535 RTP/AVP 0\r\n", plain, false, false,
         "", 0, 0, false, -1, -1},
        {"port 65534 has its RTCP port", c, "m=audio 65534 RTP/AVP 0\r\n", plain, true, false,
         "PCMU", 0, 160, false, -1, -1},
        {"a line that cannot be sent to gives way to the next", c,
         "m=audio 65535 RTP/AVP 0\r\nm=audio 4002 RTP/AVP 8\r\n", plain, true, false, "PCMA", 8,
         160, false, -1, -1},
        {"a line without a common codec gives way to the next", c,
         "m=video 5000 RTP/AVP 31\r\nm=audio 4000 RTP/AVP 3\r\nm=audio 4002 RTP/AVP 8\r\n", plain,
         true, false, "PCMA", 8, 160, false, -1, -1},
    };
    const std::vector<ListCodec> ours = KitList();
    for (const ApplyCase& test : cases) {
        const PeerDecision decision =
            DecidePeerDescription(Peer(test.media, test.connection), ours, test.settings);
        EXPECT_EQ(decision.accepted, test.accepted) << test.what;
        EXPECT_EQ(decision.held_by_peer, test.held) << test.what;
        // An empty expected codec means no codec may be chosen; continue skips the field checks,
        // which would read an empty optional.
        if (test.codec.empty()) {
            EXPECT_FALSE(decision.codec) << test.what;
            continue;
        }
        ASSERT_TRUE(decision.codec) << test.what;
        const SendCodec& codec = *decision.codec;
        EXPECT_EQ(ours[static_cast<std::size_t>(codec.list_index)].name, test.codec) << test.what;
        EXPECT_EQ(codec.payload_type, test.payload_type) << test.what;
        EXPECT_EQ(codec.packet.samples, test.packet_samples) << test.what;
        EXPECT_EQ(codec.silence_suppression, test.silence) << test.what;
        // value_or(-1) lets a missing comfort noise or DTMF type be compared against the table's
        // -1.
        EXPECT_EQ(codec.comfort_noise_payload_type.value_or(-1), test.comfort_noise) << test.what;
        EXPECT_EQ(decision.dtmf_payload_type.value_or(-1), test.dtmf) << test.what;
        EXPECT_EQ(decision.address, "127.0.0.2") << test.what;
    }
}

// The trace for G723 runs as follows. 90 gives 720 samples (90 ms). 89 rounds down to 60 ms,
// giving 480. 59 gives 30 ms, which is 240. 28 is below one frame, so it gives the codec's own 240
// with rounded_ms 0, and the loop ends. For IPCMWB at 16000 Hz, 45 ms rounds to 40 ms, which is
// 640 samples. For iLBC, a ptime of 20 still gives its 240.
TEST(SdpApply, PacketSizeStepsDownOnRetry) {
    // The kit refusing a size is met by asking with rounded_ms - 1.
    const ListCodec g723{4, "G723", 8000, 240};
    std::vector<int> sizes;
    PacketSize size = SendPacketSize(g723, 90);
    sizes.push_back(size.samples);
    while (size.rounded_ms != 0) {
        size = SendPacketSize(g723, size.rounded_ms - 1);
        sizes.push_back(size.samples);
    }
    EXPECT_EQ(sizes, (std::vector<int>{720, 480, 240, 240}));
    EXPECT_EQ(SendPacketSize({0, "IPCMWB", 16000, 320}, 45).samples, 640);
    EXPECT_EQ(SendPacketSize({0, "iLBC", 8000, 240}, 20).samples, 240);
}

// iLBC's frame length is its mode: the kit's own packet (30 ms) is what we
// offer and answer, whatever the peer's mode or packet time. A peer that
// asked for 20 ms then sends 30 ms frames too (RFC 3952: either side's 30
// wins), and a ptime only spaces whole frames, so it changes nothing here.
TEST(SdpIlbc, ModeAndPtimeTable) {
    const std::vector<ListCodec> ours = {{102, "iLBC", 8000, 240},
                                         {0, "PCMU", 8000, 160},
                                         {101, "telephone-event", 8000, 160},
                                         {13, "CN", 8000, 160}};
    // A ptime of 0 is included to show the offer states mode=30 even when no packet time is set.
    for (int ptime : {0, 20, 30, 60}) {
        LocalSide local = Local(ours);
        local.ptime_ms = ptime;
        const std::string offer = ToText(BuildOffer(local));
        EXPECT_NE(offer.find("a=rtpmap:102 iLBC/8000\r\na=fmtp:102 mode=30\r\n"), std::string::npos)
            << "ptime " << ptime << "\n"
            << offer;
    }
    struct Case {
        const char* peer_mode;  // the offer's fmtp, "" for none
        const char* peer_ptime;
        int setting_ptime;
    };
    const Case cases[] = {
        {"mode=20", "", 0},   {"mode=30", "", 0},   {"", "", 0},
        {"mode=20", "20", 0}, {"mode=30", "30", 0}, {"mode=20", "60", 0},
        {"mode=30", "90", 0}, {"mode=20", "", 20},  {"mode=30", "", 60},
    };
    for (const Case& c : cases) {
        // The peer's iLBC sits on dynamic type 97, so the answer uses 97. It sends no
        // telephone-event, so the answer carries only 97 and CN 13; PCMU, though offered, is not
        // answered.
        std::string media = "m=audio 4000 RTP/AVP 97 0\r\na=rtpmap:97 iLBC/8000\r\n";
        if (*c.peer_mode) media += std::string("a=fmtp:97 ") + c.peer_mode + "\r\n";
        if (*c.peer_ptime) media += std::string("a=ptime:") + c.peer_ptime + "\r\n";
        const std::string what = std::string("peer '") + c.peer_mode + "' ptime '" + c.peer_ptime +
                                 "' setting " + std::to_string(c.setting_ptime);
        const Session peer = Peer(media);
        const std::string answer = ToText(BuildAnswer(Local(ours), peer));
        EXPECT_NE(answer.find("m=audio 10000 RTP/AVP 97 13\r\n"), std::string::npos)
            << what << answer;
        EXPECT_NE(answer.find("a=rtpmap:97 iLBC/8000\r\na=fmtp:97 mode=30\r\n"), std::string::npos)
            << what << answer;
        ApplySettings settings;
        settings.ptime_ms = c.setting_ptime;
        const PeerDecision decision = DecidePeerDescription(peer, ours, settings);
        ASSERT_TRUE(decision.codec) << what;
        EXPECT_EQ(ours[static_cast<std::size_t>(decision.codec->list_index)].name, "iLBC") << what;
        EXPECT_EQ(decision.codec->payload_type, 97) << what;
        EXPECT_EQ(decision.codec->packet.samples, 240) << what;
        // rounded_ms 0 marks that the codec's own packet was used and no packet time was applied.
        EXPECT_EQ(decision.codec->packet.rounded_ms, 0) << what;
    }
}

// The text is refused when it is empty, has no v=0 line, or has a port that is not a number, that
// is above 65535, or that is missing.
TEST(SdpParse, RefusesWhatIsNoDescription) {
    EXPECT_FALSE(Parse(""));
    EXPECT_FALSE(Parse("hello"));
    EXPECT_FALSE(Parse("v=1\r\n"));
    EXPECT_FALSE(Parse("v=0\r\nm=audio x RTP/AVP 0\r\n"));
    EXPECT_FALSE(Parse("v=0\r\nm=audio 70000 RTP/AVP 0\r\n"));
    EXPECT_FALSE(Parse("v=0\r\nm=audio\r\n"));
}

// Bare newlines are accepted. The address loses its /127 and the port loses its /2. Type 200 is
// dropped because it has no rtpmap and no static meaning. The rtpmap for 55 is ignored because 55
// is not in the format list. Static type 0 is named PCMU/8000 without a map. A ptime that is not a
// number leaves ptime_ms unset.
TEST(SdpParse, ReadsLooseButValidText) {
    const std::optional<Session> session = Parse(
        "v=0\no=alice 5 6 IN IP4 10.0.0.1\ns=talk\nc=IN IP4 127.0.0.9/127\n"
        "t=0 0\na=sendrecv\nm=audio 49170/2 RTP/AVP 0 96 200\n"
        "a=rtpmap:96 opus/48000/2\na=rtpmap:55 X/1\na=ptime:notanumber\n");
    ASSERT_TRUE(session);
    EXPECT_EQ(session->origin_address, "10.0.0.1");
    EXPECT_EQ(session->connection_address, "127.0.0.9");
    ASSERT_EQ(session->media.size(), 1u);
    EXPECT_EQ(session->media[0].port, 49170);
    EXPECT_EQ(Names(session->media[0]), "0:PCMU/8000 96:opus/48000");
    EXPECT_FALSE(session->media[0].ptime_ms);
}

}  // namespace
}  // namespace telvane::sdp
