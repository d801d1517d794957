#include "core/result_codes.h"

const char* GetResultCodeName(int code) {
    switch (code) {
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
        case 9:
            return "VRX_CALL_STAT_BUSY";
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
        case 17:
            return "VRX_CALL_STAT_SUCEEDED";
        case 18:
            return "VRX_CALL_STAT_TRANSFER_CANCELED";
        case -1:
            return "VRX_GIPSVE_ERROR";
        case -991:
            return "VRX_FAILED_TO_ALLOCATE_PORT_IN_RANGE";
        case -992:
            return "VRX_FAILED";
        case -993:
            return "VRX_INCORRECT_CALL_STATE";
        case -994:
            return "VRX_ERR_FAILED_TO_CREATE_CHANNEL";
        case -995:
            return "VRX_EER_LISTENER_NOT_FOUND";
        case -996:
            return "VRX_ERR_TOO_MANY_LISTENERS";
        case -997:
            return "VRX_ERR_TOO_MANY_CALLS";
        case -998:
            return "VRX_ERR_INVALID_CALL_ID";
        case -999:
            return "VRX_ERR_ALREADY_INITIALIZED";
        case -1000:
            return "VRX_ERR_NOT_INITIALIZED";
        case -2000:
            return "VRX_ERR_NOT_SUPPORTED";
        default:
            return "Unknown Code";
    }
}
