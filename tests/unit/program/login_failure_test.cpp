#include "windows/login_failure.h"

#include <gtest/gtest.h>

#include "telvane/telvane.h"

namespace {

TEST(LoginFailureText, RefusedCertificateIsNamedWhateverTheCode) {
    const wxString refused = wxString(VRX_REASON_CERTIFICATE_REFUSED) + ": certificate has expired";
    EXPECT_STREQ(LoginFailureTextId(503, refused), "ID_STR_LOGIN_FAILED_CERTIFICATE");
    EXPECT_STREQ(LoginFailureTextId(408, refused), "ID_STR_LOGIN_FAILED_CERTIFICATE");
    // Other failures keep their texts.
    EXPECT_STREQ(LoginFailureTextId(503, "Service Unavailable"),
                 "ID_STR_LOGIN_FAILED_NETWORK_ERROR");
    EXPECT_STREQ(LoginFailureTextId(408, "Request Timeout"), "ID_STR_LOGIN_FAILED_NETWORK_ERROR");
    EXPECT_STREQ(LoginFailureTextId(403, "Forbidden"), "ID_STR_LOGIN_FAILED_INVALID_ACCOUNT");
    EXPECT_STREQ(LoginFailureTextId(403, "Bad realm/server"), "ID_STR_LOGIN_FAILED_SERVICE_CHECK");
    EXPECT_STREQ(LoginFailureTextId(500, "certificate"), "ID_STR_LOGIN_FAILED_GENERAL_FAILURE");
}

}  // namespace
