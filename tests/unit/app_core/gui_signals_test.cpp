/*
 * Tests the sigc++ signal hub spGuiSignals. It checks how the quit signal combines its slots'
 * answers, that slots run in connection order, and that a slot bound to a trackable object stops
 * being called once the object is destroyed. It also checks the names GetResultCodeName gives
 * engine result codes.
 */
#include <gtest/gtest.h>

#include "wx_printers.h"

#include <memory>
#include <vector>

#include "core/gui_signals.h"
#include "core/result_codes.h"

namespace {

// Deriving from sigc::trackable makes a mem_fun connection disconnect when the object is
// destroyed.
struct Subscriber : sigc::trackable {
    int calls = 0;
    void OnLoggedIn() { ++calls; }
};

TEST(GuiSignals, QuitAnswersWhatTheSlotsDecided) {
    struct Case {
        std::vector<bool> answers;
        bool expected;
    };
    // The combined answer is true only when there is at least one slot and every slot answered
    // true. With no slots it is false.
    const Case cases[] = {
        {{}, false},
        {{true}, true},
        {{false}, false},
        {{true, true}, true},
        {{false, true}, false},  // a later slot does not overturn a declined quit
        {{true, false}, false},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh local hub, so slots from earlier cases are not present.
        spGuiSignals hub;
        int called = 0;
        for (bool answer : c.answers)
            hub.m_sig_quit.connect([answer, &called](bool) {
                ++called;
                return answer;
            });
        EXPECT_EQ(hub.m_sig_quit.emit(false), c.expected);
        EXPECT_EQ(called, static_cast<int>(c.answers.size())) << "every slot still runs";
    }
}

TEST(GuiSignals, SlotsRunInOrderAndLeaveWithTheirObject) {
    // Repeated calls return the same shared hub. Slots connected to it here remain until
    // DeleteGuiSignals at the end.
    spGuiSignals& hub = GetGuiSignals();
    EXPECT_EQ(&hub, &GetGuiSignals());
    std::vector<int> order;
    hub.m_sig_call_status.connect([&](int id, int, int, const wxString&, int, const wxString&,
                                      const wxString&) { order.push_back(id); });
    hub.m_sig_call_status.connect([&](int id, int, int, const wxString&, int, const wxString&,
                                      const wxString&) { order.push_back(id * 10); });
    hub.m_sig_call_status.emit(3, 5, 180, "Ringing", 0, "", "");
    EXPECT_EQ(order, (std::vector<int>{3, 30}));

    auto subscriber = std::make_unique<Subscriber>();
    hub.m_sig_logged_in.connect(sigc::mem_fun(*subscriber, &Subscriber::OnLoggedIn));
    hub.m_sig_logged_in.emit();
    EXPECT_EQ(subscriber->calls, 1);
    // Destroying the subscriber disconnects its slot, so the next emit runs no slot of it.
    subscriber.reset();
    hub.m_sig_logged_in.emit();         // must not reach the destroyed subscriber
    hub.m_sig_settings_applied.emit();  // no slot: nothing happens
    DeleteGuiSignals();
}

// Known codes map to their engine names, both positive call states and negative errors. Codes
// outside the list, including the program's own missing-function code, give "Unknown Code".
TEST(ResultCodeNames, NamesEveryEngineCode) {
    EXPECT_STREQ(GetResultCodeName(0), "VRX_SUCCESS");
    EXPECT_STREQ(GetResultCodeName(9), "VRX_CALL_STAT_BUSY");
    EXPECT_STREQ(GetResultCodeName(17), "VRX_CALL_STAT_SUCEEDED");
    EXPECT_STREQ(GetResultCodeName(18), "VRX_CALL_STAT_TRANSFER_CANCELED");
    EXPECT_STREQ(GetResultCodeName(-991), "VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE");
    EXPECT_STREQ(GetResultCodeName(-2000), "VRX_ERR_NOT_SUPPORTED");
    EXPECT_STREQ(GetResultCodeName(SP_ERR_ENGINE_FUNCTION_MISSING), "Unknown Code");
    EXPECT_STREQ(GetResultCodeName(19), "Unknown Code");
}

}  // namespace
