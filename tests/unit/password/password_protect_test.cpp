#include <gtest/gtest.h>

#include <string>

#include "brand/global_settings.h"
#include "password/password_keys.h"
#include "password/password_protect.h"
#include "temp_home.h"

namespace {

class PasswordProtection : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMacAddressSource([] { return wxString("00:1A:2B:3C:4D:5E"); });
        m_home.LoadBrand({{"APP_NAME", "Test Phone"}});
    }
    void TearDown() override { SetMacAddressSource(nullptr); }

    static wxString Protect(const wxString& user, const wxString& password) {
        wxString stored;
        EXPECT_TRUE(ProtectPassword(user, password, stored));
        return stored;
    }
    static wxString Unprotect(const wxString& user, const wxString& stored) {
        wxString password = "left over";
        UnprotectPassword(user, stored, password);
        return password;
    }

    TempHome m_home;
};

bool IsUpperHex(const wxString& text) {
    return text.find_first_not_of("0123456789ABCDEF") == wxString::npos;
}

TEST_F(PasswordProtection, StoredFormMatchesAnIndependentEncipherment) {
    // openssl enc -des-ede3 -nopad, key "00:1A:2B" + "alice\0\0\0" + "4kTw2Hn9",
    // over the marker and "secret" padded with zero bytes to 32.
    const wxString expected = "4E6E96A8A28C1A46570E784EBF282FDFF1B662ECE2BF6DEFF1B662ECE2BF6DEF";
    EXPECT_EQ(Protect("Alice", "secret"), expected);
    EXPECT_EQ(Unprotect("ALICE", expected), "secret");
}

TEST_F(PasswordProtection, PasswordsRoundTripInSixtyFourHexDigits) {
    const wxString passwords[] = {
        "", "1234", " spaced out ", wxString(28, 'p'), wxString::FromUTF8("pässwörd"),
    };
    for (const wxString& password : passwords) {
        SCOPED_TRACE(password.utf8_string());
        const wxString stored = Protect("account42", password);
        EXPECT_EQ(stored.length(), 64u);
        EXPECT_TRUE(IsUpperHex(stored));
        EXPECT_EQ(Unprotect("account42", stored), password);
        EXPECT_EQ(Unprotect("account42", stored.Lower()), password);
    }
}

TEST_F(PasswordProtection, TooLongPasswordIsRefusedNotCut) {
    const wxString too_long[] = {
        wxString(29, 'x'),
        wxString(30, 'x'),
        // 15 characters, 30 bytes in UTF-8.
        wxString::FromUTF8("ééééééééééééééé"),
    };
    for (const wxString& password : too_long) {
        SCOPED_TRACE(password.utf8_string());
        wxString stored = "previous";
        EXPECT_FALSE(ProtectPassword("account42", password, stored));
        EXPECT_EQ(stored, "");
    }
}

TEST_F(PasswordProtection, OnlyTheFirstEightLettersOfTheUserCountIgnoringCase) {
    const wxString stored = Protect("Subscriber01", "pin");
    EXPECT_EQ(Protect("SUBSCRIBer99", "pin"), stored);
    EXPECT_EQ(Protect("subscrib", "pin"), stored);
    EXPECT_EQ(Unprotect("subscriber", stored), "pin");
    EXPECT_EQ(Unprotect("Subscribe", stored), "pin");
    EXPECT_EQ(Unprotect("Subscri", stored), "");
    EXPECT_EQ(Unprotect("otheruser", stored), "");
}

TEST_F(PasswordProtection, AnotherMachineOrProgramKeyCannotReadIt) {
    const wxString stored = Protect("account42", "pin");

    SetMacAddressSource([] { return wxString("00:1B:2B:3C:4D:5E"); });
    EXPECT_EQ(Unprotect("account42", stored), "");
    SetMacAddressSource([] { return wxString("00:1A:2B:3C:4D:5E"); });

    // A product build with a key text of its own in its brand file.
    DestroyGlobalSettings();
    m_home.LoadBrand({{"APP_NAME", "Test Phone"}, {"PASSWORD_CIPHER_KEY", "Zq8rT1vX"}});
    EXPECT_EQ(Unprotect("account42", stored), "");
    const wxString own_key = Protect("account42", "pin");
    EXPECT_NE(own_key, stored);
    EXPECT_EQ(Unprotect("account42", own_key), "pin");
}

TEST_F(PasswordProtection, DamagedStoredTextsGiveNothing) {
    const wxString stored = Protect("account42", "pin");
    const wxString damaged[] = {
        "", stored.Left(14), "ZZ" + stored.Mid(2), wxString(64, '0'), wxString(300, 'F'),
    };
    for (const wxString& text : damaged) {
        SCOPED_TRACE(text.utf8_string());
        EXPECT_EQ(Unprotect("account42", text), "");
    }
    // Text beyond the 64th character is never read.
    EXPECT_EQ(Unprotect("account42", stored + "TRAILING"), "pin");
}

}  // namespace
