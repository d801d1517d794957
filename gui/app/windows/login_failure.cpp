#include "windows/login_failure.h"

#include "telvane/telvane.h"

namespace {

// The engine's own reason when the proxy's realm or server text failed its
// checks: a service or configuration fault, not the user's PIN.
constexpr char kServiceCheckReason[] = "Bad realm/server";

}  // namespace

const char* LoginFailureTextId(int code, const wxString& reason) {
    // Over TLS the engine names a refused server certificate in the reason;
    // the user must not take that for a mere network outage.
    if (reason.StartsWith(VRX_REASON_CERTIFICATE_REFUSED)) return "ID_STR_LOGIN_FAILED_CERTIFICATE";
    if (code == 403 && reason == kServiceCheckReason) return "ID_STR_LOGIN_FAILED_SERVICE_CHECK";
    if (code == 403) return "ID_STR_LOGIN_FAILED_INVALID_ACCOUNT";
    if (code == 408 || code == 503) return "ID_STR_LOGIN_FAILED_NETWORK_ERROR";
    return "ID_STR_LOGIN_FAILED_GENERAL_FAILURE";
}
