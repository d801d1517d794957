/*
 * Holds the single signal hub, created on first use and destroyed by DeleteGuiSignals; a later
 * call creates it again.
 */
#include "core/gui_signals.h"

#include <memory>

namespace {
std::unique_ptr<spGuiSignals> g_gui_signals;
}

spGuiSignals& GetGuiSignals() {
    if (!g_gui_signals) g_gui_signals = std::make_unique<spGuiSignals>();
    return *g_gui_signals;
}

void DeleteGuiSignals() {
    g_gui_signals.reset();
}
