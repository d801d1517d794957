// Ordinal 1: the interface object, the same operations in slot order.
#pragma GCC visibility push(default)
#include "telvane/telvane.h"
#pragma GCC visibility pop

namespace {

#define TELVANE_SLOT_ENTRY(slot, operation, ordinal) .operation = telvane_ord_##ordinal,
const QelSipEngine kInterface = {VRX_INTERFACE_SLOTS(TELVANE_SLOT_ENTRY)};
#undef TELVANE_SLOT_ENTRY

}  // namespace

extern "C" const QelSipEngine* telvane_ord_1(void) {
    return &kInterface;
}
