#include "trace/status_names.h"

namespace telvane::trace {

const char* StatusName(int status) {
    switch (status) {
        case 0:
            return "VRX_SUCCESS";
        case 1:
            return "VRX_CALL_STAT_UNKNOWN";
        case 2:
            return "VRX_CALL_STAT_INITIAL";
        case 3:
            return "VRX_CALL_STAT_TRYING";
        case 4:
            return "VRX_CALL_STAT_SESSION_PROGRESS";
        case 5:
            return "VRX_CALL_STAT_RINGING";
        case 6:
            return "VRX_CALL_STAT_ANSWERED";
        case 7:
            return "VRX_CALL_STAT_CONNECTED";
        case 8:
            return "VRX_CALL_STAT_FAILED";
        case 10:
            return "VRX_CALL_STAT_ENDED";
        case 11:
            return "VRX_REGISTERED";
        case 12:
            return "VRX_UNREGISTERED";
        case 13:
            return "VRX_REGISTRATION_FAILED";
        case 14:
            return "VRX_CALL_STAT_TRANSFERRING";
        case 15:
            return "VRX_CALL_STAT_TRANSFER_REJECTED";
        case 16:
            return "VRX_CALL_STAT_TRANSFER_COMPLETE";
        default:
            return "?";
    }
}

}  // namespace telvane::trace
