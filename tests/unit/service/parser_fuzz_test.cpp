/*
 * Fuzzes the service parsers with a fixed-seed random generator, so every run sees the same
 * inputs. Each round mutates one seed text, copies it into an exactly sized buffer, and passes
 * that view to ParseNotify under one of five event kinds and to ParseRateValue. The checks only
 * bound the output: bodies within kMaxBodyText and every record text within kMaxFieldText. Reads
 * past the buffer are left for a sanitizer build to catch.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "service/notify_parser.h"
#include "service/rate_header.h"

namespace telvane::service {
namespace {

// Only id 2 has a transfer partner, and the Parse ids range over 0 to 3. FindRecentCall returns
// the Call-ID's length, so any non-empty Call-ID maps to a nonzero call.
struct AnyCall : NotifyContext {
    bool HasTransferPartner(int id) const override { return id == 2; }
    int FindRecentCall(const std::string& call_id) const override {
        return static_cast<int>(call_id.size());
    }
};

// One seed per kind, plus a rate value with a quoted ';', a double near its limit and a truncated
// percent escape.
const char* const kSeeds[] = {
    "X-Account-Status: active;x-account=1001;x-caller-name=Demo%20User;x-caller-id=1555\r\n"
    "X-Account-Plan: 1234;x-type=cash;x-currency=USD;x-displaymask=%23%2C%23%230.00\r\n",
    "X-Account-Status: active;x-account=1001\r\n"
    "X-Call-Detail-Record: 1232;x-dn=1002;x-cost=2;x-duration=1;x-cdrid=cdr1;x-callid=a%40b;"
    "x-currency=USD;x-date=2026;x-display-mask=%23;x-country=US;x-isocode=840\r\n",
    "Messages-Waiting: yes\r\nVoice-Message: 2/8 (0/0)\r\n",
    "UCF-Enabled: true\r\n",
    "SIP/2.0 200 OK\r\n",
    "1234;x-timeleft=MAX;x-plan=\"Std;x\";x-init-rate=0.05;x-incr-rate=1e308;x-country=%5",
};

struct Kind {
    const char* event;
    const char* type;
    const char* subtype;
};
// Each seed is paired with a random kind, so most rounds give a parser a body meant for another
// kind.
const Kind kKinds[] = {
    {"x-account-summary", "application", "x-simple-account-summary"},
    {"x-call-detail", "application", "x-simple-call-detail"},
    {"message-summary", "application", "simple-message-summary"},
    {"p-ucf", "application", "p-ucf"},
    {"refer", "message", "sipfrag"},
};

// Applies 1 to 8 random edits. Each edit either inserts one alphabet character, erases up to 16
// bytes, replaces one byte, or inserts a copy of the text's first 0 to 63 bytes.
std::string Mutate(std::string text, std::mt19937& random) {
    // The literal holds an embedded zero byte and a 0xff byte. sizeof minus one drops only the
    // terminating zero, so both can still be picked.
    const char kAlphabet[] = ";=:%\"\\,\r\n \t0123456789MAXabcdef\0\xff";
    const int steps = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < steps; ++i) {
        // at ranges over 0 to size inclusive, so inserts can append. Erase and replace need at
        // below size, which also makes them skip on empty text.
        const std::size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        const char c = kAlphabet[random() % (sizeof kAlphabet - 1)];
        switch (random() % 4) {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size()) text.erase(at, 1 + random() % 16);
                break;
            case 2:
                if (at < text.size()) text[at] = c;
                break;
            case 3:
                // substr with a count past the end takes the whole text, so the text can double in
                // one step.
                text.insert(at, text.substr(0, random() % 64));
                break;
        }
    }
    return text;
}

// Bounded random runs over the service's own texts; under the sanitizer
// build any read past a buffer or undefined arithmetic stops the test.
TEST(ServiceParserFuzz, MutatedBodiesAndHeadersNeverBreakTheReaders) {
    std::mt19937 random(20261212);
    AnyCall context;
    for (int round = 0; round < 20000; ++round) {
        // Each round starts again from a fresh seed, so mutations do not pile up across rounds.
        const std::string text = Mutate(kSeeds[random() % std::size(kSeeds)], random);
        // Exactly sized, unterminated copy.
        const std::vector<char> bytes(text.begin(), text.end());
        const std::string_view view(bytes.data(), bytes.size());
        const Kind& kind = kKinds[random() % std::size(kKinds)];
        NotifyMessage message{kind.event, kind.type, kind.subtype, view, !bytes.empty()};
        // The id is drawn from 0 to 3, so the transfer partner at id 2 is hit about a quarter of
        // the time.
        const NotifyOutcome out = ParseNotify(static_cast<int>(random() % 4), message, context);
        EXPECT_LE(out.body.size(), kMaxBodyText);
        for (const RecordWord& word : out.record) EXPECT_LE(word.text.size(), kMaxFieldText);
        // ParseRateValue is tried on every mutated text, whatever its kind, and its record texts
        // are bounded too.
        if (const auto rate = ParseRateValue(view)) {
            for (const RecordWord& word : *rate) EXPECT_LE(word.text.size(), kMaxFieldText);
        }
    }
}

}  // namespace
}  // namespace telvane::service
