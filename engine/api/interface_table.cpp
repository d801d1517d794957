// Ordinal 1: the interface object, the same operations in slot order.
#pragma GCC visibility push(default)
#include "telvane/telvane.h"
#pragma GCC visibility pop

namespace {

const QelSipEngine kInterface = {
    telvane_ord_2,  telvane_ord_3,  telvane_ord_81, telvane_ord_80, telvane_ord_6,  telvane_ord_7,
    telvane_ord_8,  telvane_ord_9,  telvane_ord_10, telvane_ord_11, telvane_ord_12, telvane_ord_13,
    telvane_ord_15, telvane_ord_16, telvane_ord_17, telvane_ord_18, telvane_ord_19, telvane_ord_20,
    telvane_ord_22, telvane_ord_21, telvane_ord_82, telvane_ord_23, telvane_ord_24, telvane_ord_25,
    telvane_ord_26, telvane_ord_27, telvane_ord_28, telvane_ord_92, telvane_ord_91, telvane_ord_31,
    telvane_ord_32, telvane_ord_33, telvane_ord_34, telvane_ord_35, telvane_ord_36, telvane_ord_37,
    telvane_ord_38, telvane_ord_39, telvane_ord_40, telvane_ord_41, telvane_ord_42, telvane_ord_43,
    telvane_ord_44, telvane_ord_45, telvane_ord_46, telvane_ord_47, telvane_ord_48, telvane_ord_49,
    telvane_ord_50, telvane_ord_51, telvane_ord_83, telvane_ord_84, telvane_ord_52, telvane_ord_53,
    telvane_ord_54, telvane_ord_55, telvane_ord_88, telvane_ord_87, telvane_ord_58, telvane_ord_59,
    telvane_ord_60, telvane_ord_86, telvane_ord_85, telvane_ord_64, telvane_ord_65, telvane_ord_66,
    telvane_ord_67, telvane_ord_68, telvane_ord_69, telvane_ord_70, telvane_ord_71, telvane_ord_72,
    telvane_ord_73, telvane_ord_74, telvane_ord_75, telvane_ord_76, telvane_ord_77, telvane_ord_78,
    telvane_ord_90, telvane_ord_89, telvane_ord_93,
};

}  // namespace

extern "C" const QelSipEngine* telvane_ord_1(void) {
    return &kInterface;
}
