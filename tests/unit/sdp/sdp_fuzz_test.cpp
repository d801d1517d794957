/*
 * Runs thousands of randomly damaged session descriptions through the parser, the peer decision
 * and the answer builder, and checks that none of them breaks. Each round starts from one of two
 * seed texts, applies one to eight random edits, and skips any text the parser refuses. Texts that
 * parse must give a codec choice that indexes the local list with a positive packet size. They
 * must also give an answer that parses again and holds no NUL byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sdp/local_description.h"
#include "sdp/peer_decision.h"
#include "sdp/sdp_text.h"

namespace telvane::sdp {
namespace {

// The first seed is a full description with CRLF endings. The second uses bare newlines, address
// and port counts after slashes, a video line and a media-level connection line.
const char* const kSeeds[] = {
    "v=0\r\no=- 1 1 IN IP4 127.0.0.2\r\ns=-\r\nc=IN IP4 127.0.0.2\r\nt=0 0\r\n"
    "m=audio 4000 RTP/AVP 0 8 18 101 13\r\na=rtpmap:101 telephone-event/8000\r\n"
    "a=fmtp:101 0-15\r\na=fmtp:18 annexb=no\r\na=ptime:20\r\n",
    "v=0\no=x 2 3 IN IP4 0.0.0.0\ns=x\nc=IN IP4 0.0.0.0/5\nt=1 2\nm=audio 0/2 RTP/AVP 4\n"
    "m=video 9 RTP/AVP 31\nc=IN IP4 1.2.3.4\na=rtpmap:4 G723/8000/1\n",
};

// Random edits of valid descriptions: byte flips, cuts, duplicated spans and
// inserted separators, each run through every reader of a peer's text.
TEST(SdpFuzz, MutatedDescriptionsNeverBreakTheReaders) {
    // A fixed seed makes every run repeat the same edits, so a failure found once comes back on
    // the next run.
    std::mt19937 random(20261212);
    const std::string separators = "\r\n =:/ 0123456789";
    const std::vector<ListCodec> ours = {{0, "PCMU", 8000, 160},
                                         {4, "G723", 8000, 240},
                                         {18, "G729", 8000, 160},
                                         {101, "telephone-event", 8000, 160},
                                         {13, "CN", 8000, 160}};
    LocalSide local;
    local.local_address = "127.0.0.1";
    local.codecs = ours;
    int parsed = 0;
    for (int round = 0; round < 40000; ++round) {
        // round % 2 alternates the two seeds, so each gets 20000 rounds.
        std::string text = kSeeds[round % 2];
        const int edits = 1 + static_cast<int>(random() % 8);
        // The empty check keeps the modulo at the next line from dividing by zero once the erase
        // cases have cut the text away.
        for (int edit = 0; edit < edits && !text.empty(); ++edit) {
            const std::size_t at = random() % text.size();
            switch (random() % 4) {
                case 0:
                    // A flip can write any byte, NUL and non-ASCII included, which is why the
                    // answer is later searched for '\0'.
                    text[at] = static_cast<char>(random() % 256);
                    break;
                case 1:
                    text.erase(at, random() % 12);
                    break;
                case 2:
                    // substr clamps its length at the end of the text, so a span near the end
                    // duplicates fewer bytes.
                    text.insert(at, text.substr(at, random() % 24));
                    break;
                default:
                    text.insert(at, 1, separators[random() % separators.size()]);
                    break;
            }
        }
        const std::optional<Session> session = Parse(text);
        if (!session) continue;
        ++parsed;
        const PeerDecision decision = DecidePeerDescription(*session, ours, ApplySettings{});
        if (decision.codec) {
            // list_index is used by callers to index ours, so it has to stay below the list's size
            // of 5.
            EXPECT_LT(decision.codec->list_index, static_cast<int>(ours.size()));
            EXPECT_GT(decision.codec->packet.samples, 0);
        }
        const std::string answer = ToText(BuildAnswer(local, *session));
        EXPECT_TRUE(Parse(answer));
        EXPECT_EQ(answer.find('\0'), std::string::npos);
    }
    // At least 1000 of the 40000 rounds must parse; otherwise the edits would only test refusal
    // and never reach the decision and answer code.
    EXPECT_GT(parsed, 1000);
}

}  // namespace
}  // namespace telvane::sdp
