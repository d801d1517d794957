// Offer and answer with the voice kit's own codec table: the preference text
// against what the kit has, the annex format lines, and packet times turned
// into packet sizes the kit's encoders take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channel/codec_table.h"
#include "kit/codec_lists.h"
#include "kit/voice_engine_holder.h"
#include "sdp/local_description.h"
#include "sdp/peer_decision.h"
#include "sdp/sdp_text.h"

namespace telvane::sdp {
namespace {

// The preferred list as the engine turns it into the call's codecs.
std::vector<ListCodec> Preferred(VoiceEngineHolder& kit, const std::string& preferences,
                                 std::string* result_text = nullptr) {
    // Build fills the lists from the kit first; ApplyPreferences then filters the preference text
    // against them and returns the list as applied.
    CodecLists lists;
    lists.Build(&kit);
    const std::string text = lists.ApplyPreferences(&kit, 0, preferences);
    if (result_text) *result_text = text;
    std::vector<ListCodec> codecs;
    // preferred holds kit table indexes in preference order; each one is read back from the kit
    // and copied into a ListCodec.
    for (int index : lists.preferred) {
        KitCodec codec;
        kit.GetCodec(index, codec);
        codecs.push_back({codec.payload_type, codec.name, codec.clock_rate, codec.packet_samples});
    }
    return codecs;
}

// Names the kit lacks, such as AMR and opus, are dropped. A comma separator comes back as a space,
// so "PCMA,G729" becomes "PCMA G729".
TEST(KitCodecs, PreferenceTextKeepsOnlyWhatTheKitHas) {
    VoiceEngineHolder kit;
    struct Case {
        const char* preferences;
        const char* result;
    };
    for (const Case& c : {Case{"G729 G723 AMR PCMU", "G729 G723 PCMU"}, Case{"AMR G723", "G723"},
                          Case{"PCMA,G729", "PCMA G729"}, Case{"AMR opus", ""}}) {
        std::string result;
        const std::vector<ListCodec> codecs = Preferred(kit, c.preferences, &result);
        // Nothing the kit has: every speech codec of the kit, in its order.
        if (*c.result != '\0') {
            EXPECT_EQ(result, c.result) << c.preferences;
        }
        // AMR must be absent in every case, including the fallback case where no preferred name is
        // found.
        EXPECT_EQ(result.find("AMR"), std::string::npos) << c.preferences;
        // Events follow the speech codecs.
        ASSERT_GE(codecs.size(), 2u) << c.preferences;
        EXPECT_EQ(codecs[codecs.size() - 2].name, "telephone-event") << c.preferences;
        EXPECT_EQ(codecs.back().name, "CN") << c.preferences;
    }
}

TEST(KitCodecs, OfferCarriesTheAnnexLinesOfTheSettings) {
    VoiceEngineHolder kit;
    struct Case {
        bool annex_a;
        bool annex_b;
        const char* g723_line;
        const char* g729_line;
    };
    // Annex lines for G723 on 4 and G729 on 18 are written in every case, as yes or no, straight
    // from the two settings.
    for (const Case& c : {Case{false, false, "a=fmtp:4 annexa=no", "a=fmtp:18 annexb=no"},
                          Case{true, true, "a=fmtp:4 annexa=yes", "a=fmtp:18 annexb=yes"},
                          Case{true, false, "a=fmtp:4 annexa=yes", "a=fmtp:18 annexb=no"}}) {
        LocalSide local;
        local.local_address = "127.0.0.1";
        local.rtp_port = 10000;
        // With AMR dropped, the m= line lists 18, 4 and 0 in preference order, followed by events
        // on 101 and CN on 13.
        local.codecs = Preferred(kit, "G729 G723 AMR PCMU");
        local.g723_annex_a = c.annex_a;
        local.g729_annex_b = c.annex_b;
        const std::string offer = ToText(BuildOffer(local));
        EXPECT_NE(offer.find("m=audio 10000 RTP/AVP 18 4 0 101 13\r\n"), std::string::npos)
            << offer;
        EXPECT_NE(offer.find(c.g723_line), std::string::npos) << offer;
        EXPECT_NE(offer.find(c.g729_line), std::string::npos) << offer;
        EXPECT_EQ(offer.find("AMR"), std::string::npos) << offer;
    }
}

TEST(KitCodecs, AnswersAndPacketTimesGiveSizesTheKitSends) {
    VoiceEngineHolder kit;
    const std::vector<ListCodec> ours = Preferred(kit, "G729 G723 PCMU");
    struct Case {
        const char* media;
        ApplySettings settings;
        const char* codec;
        int packet_samples;
        bool silence;
    };
    // Default settings let silence suppression follow the peer. A missing annexb line counts as
    // yes, as the third case expects.
    const ApplySettings follow;
    ApplySettings forced_on;
    // A value of 1 forces silence suppression on even when the peer says annexb=no or annexa=no.
    forced_on.g729_annex_b = 1;
    forced_on.g723_annex_a = 1;
    ApplySettings ptime_setting;
    // This packet time applies only when the peer gives none. G729 gets 40 ms, which is 320
    // samples; G723 rounds down to one 30 ms frame of 240.
    ptime_setting.ptime_ms = 40;
    // These strings outlive the cases array, so the pointers taken with c_str stay valid while it
    // is read.
    const std::string g729 = "m=audio 4000 RTP/AVP 18\r\n";
    const std::string g723 = "m=audio 4000 RTP/AVP 4\r\n";
    // The G729 cases show packet time rounding at 8000 Hz. 10 ms gives 80 samples. 25 rounds down
    // to 20 ms, giving 160. 90 gives 720, and 120 is capped at 720. 5, below a 20 ms packet, keeps
    // 160. The last case has type 3, which is not in ours, so the first common codec is G723.
    const Case cases[] = {
        {"m=audio 4000 RTP/AVP 18\r\na=fmtp:18 annexb=no\r\n", follow, "G729", 160, false},
        {"m=audio 4000 RTP/AVP 18\r\na=fmtp:18 annexb=yes\r\n", follow, "G729", 160, true},
        {"m=audio 4000 RTP/AVP 18\r\n", follow, "G729", 160, true},
        {"m=audio 4000 RTP/AVP 18\r\na=fmtp:18 annexb=no\r\n", forced_on, "G729", 160, true},
        {"m=audio 4000 RTP/AVP 18\r\na=ptime:10\r\n", follow, "G729", 80, true},
        {"m=audio 4000 RTP/AVP 18\r\na=ptime:25\r\n", follow, "G729", 160, true},
        {"m=audio 4000 RTP/AVP 18\r\na=ptime:90\r\n", follow, "G729", 720, true},
        {"m=audio 4000 RTP/AVP 18\r\na=ptime:120\r\n", follow, "G729", 720, true},
        {"m=audio 4000 RTP/AVP 18\r\na=ptime:5\r\n", follow, "G729", 160, true},
        {g729.c_str(), ptime_setting, "G729", 320, true},
        {"m=audio 4000 RTP/AVP 4\r\na=fmtp:4 annexa=no\r\n", follow, "G723", 240, false},
        {"m=audio 4000 RTP/AVP 4\r\na=fmtp:4 annexa=no\r\n", forced_on, "G723", 240, true},
        {"m=audio 4000 RTP/AVP 4\r\na=ptime:60\r\n", follow, "G723", 480, true},
        {"m=audio 4000 RTP/AVP 4\r\na=ptime:45\r\n", follow, "G723", 240, true},
        {"m=audio 4000 RTP/AVP 4\r\na=ptime:100\r\n", follow, "G723", 720, true},
        {g723.c_str(), ptime_setting, "G723", 240, true},
        {"m=audio 4000 RTP/AVP 3 4 18\r\n", follow, "G723", 240, true},
    };
    for (const Case& c : cases) {
        const std::optional<Session> peer =
            Parse(std::string(
                      "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n") +
                  c.media);
        ASSERT_TRUE(peer) << c.media;
        const PeerDecision decision = DecidePeerDescription(*peer, ours, c.settings);
        ASSERT_TRUE(decision.codec) << c.media;
        // list_index points into ours, which is the list the decision was made against.
        const ListCodec& chosen = ours[static_cast<std::size_t>(decision.codec->list_index)];
        EXPECT_EQ(chosen.name, c.codec) << c.media;
        EXPECT_EQ(decision.codec->packet.samples, c.packet_samples) << c.media;
        EXPECT_EQ(decision.codec->silence_suppression, c.silence) << c.media;
        // The last check asks the kit's own table whether its encoder for that kind takes the
        // chosen number of samples.
        const voicekit::CodecEntry* entry = voicekit::FindCodec(chosen.name.c_str());
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(voicekit::PacketSizeFits(entry->kind, decision.codec->packet.samples))
            << c.media;
    }
}

}  // namespace
}  // namespace telvane::sdp
