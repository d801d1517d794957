#include "windows/login_failure.h"

#include "telvane/telvane.h"

const char* LoginFailureTextId(int code, const wxString& reason) {
    // Over TLS the engine names a refused server certificate in the reason;
    // the user must not take that for a mere network outage.
    if (reason.StartsWith(VRX_REASON_CERTIFICATE_REFUSED)) return "ID_STR_LOGIN_FAILED_CERTIFICATE";
    if (code == 403) return "ID_STR_LOGIN_FAILED_INVALID_ACCOUNT";
    if (code == 408 || code == 503) return "ID_STR_LOGIN_FAILED_NETWORK_ERROR";
    return "ID_STR_LOGIN_FAILED_GENERAL_FAILURE";
}
