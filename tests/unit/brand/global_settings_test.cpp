/*
 * Checks spGlobalSettings loading a brand XRC file over built-in defaults and creating the
 * per-product data folder under XDG_DATA_HOME. The fixture points XDG_DATA_HOME into its temporary
 * folder and restores or unsets it afterwards, so any folders Load creates stay inside that
 * folder. The last test covers the lazily created global instance.
 */
#include "brand/global_settings.h"

#include <sys/stat.h>

#include <wx/filefn.h>

#include <filesystem>
#include <string>

#include "brand_fixture.h"

namespace {

class GlobalSettingsTest : public BrandFixture {
  protected:
    void SetUp() override {
        BrandFixture::SetUp();
        // The previous value is kept so TearDown can put it back; an empty saved value means the
        // variable is unset again.
        const char* saved = getenv("XDG_DATA_HOME");
        if (saved) saved_data_home = saved;
        setenv("XDG_DATA_HOME", (folder + "data").c_str(), 1);
    }
    void TearDown() override {
        saved_data_home.empty() ? unsetenv("XDG_DATA_HOME")
                                : setenv("XDG_DATA_HOME", saved_data_home.c_str(), 1);
        BrandFixture::TearDown();
    }
    std::string saved_data_home;
};

TEST_F(GlobalSettingsTest, BrandFileReplacesDefaultsAndNamesThePrivateDataFolder) {
    const std::string file =
        WriteFile("Settings.xrc",
                  "<?xml version=\"1.0\"?>\n<resource>\n"
                  "<object class=\"wxString\" name=\"APP_NAME\">Foo</object>\n"
                  "<object class=\"wxString\" name=\"BUILD_NO\">Build 0123-b</object>\n"
                  "<object class=\"wxString\" name=\"PASSWORD_CIPHER_KEY\">Zq8rT1vX</object>\n"
                  "<object class=\"wxString\" name=\"LOCALE_DIR\">locale</object>\n"
                  "</resource>\n");
    spGlobalSettings settings;
    EXPECT_TRUE(settings.Load(file));
    EXPECT_EQ(settings.GetAppName(), "Foo");
    EXPECT_EQ(settings.GetVendorName(), "SoftPhone Vendor");
    EXPECT_EQ(settings.Get("USER_AGENT"), "Not Just Another SoftPhone");
    // The brand's build text is reduced to its first number without leading zeros.
    EXPECT_EQ(settings.GetBuildNo(), "123");
    EXPECT_EQ(settings.GetLocaleDir(), "locale");
    EXPECT_EQ(settings.GetPasswordCipherKey(), "Zq8rT1vX");
    EXPECT_EQ(settings.Get("NOT_A_KEY"), "");

    // The data folder is XDG_DATA_HOME plus the product name; both levels are created with
    // owner-only permissions, 0700.
    EXPECT_EQ(settings.m_data_directory, folder + "data/Foo/");
    for (const std::string& dir : {folder + "data", folder + "data/Foo"}) {
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0) << dir;
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << dir;
    }
}

TEST_F(GlobalSettingsTest, MissingBrandFileFailsButKeepsDefaults) {
    spGlobalSettings settings;
    // Load fails, but the defaults stay and the data folder is still made under the default
    // product name.
    EXPECT_FALSE(settings.Load(folder + "Settings.xrc"));
    EXPECT_EQ(settings.GetAppName(), "SIP SoftPhone");
    EXPECT_EQ(settings.GetPasswordCipherKey(), "4kTw2Hn9");
    EXPECT_EQ(settings.GetBuildNo(), "5060");
    EXPECT_EQ(settings.m_data_directory, folder + "data/SIP SoftPhone/");
    EXPECT_TRUE(wxDirExists(settings.m_data_directory));
}

// The product name becomes a folder level under each of the user's folders.
TEST_F(GlobalSettingsTest, ProductNameThatCannotNameAFolderIsRefusedBeforeAnyFolderIsMade) {
    // A deep data path that does not exist yet reveals any creation: nothing under a may appear.
    setenv("XDG_DATA_HOME", (folder + "a/b/c/data").c_str(), 1);
    // Names with separators, dot names and a control character are each refused.
    for (const char* name : {"../../../escaped", "x/y", "..", ".", "tab\tname"}) {
        SCOPED_TRACE(name);
        const std::string file = WriteFile(
            "Settings.xrc", std::string("<resource><object class=\"wxString\" name=\"APP_NAME\">") +
                                name + "</object></resource>");
        spGlobalSettings settings;
        EXPECT_FALSE(settings.Load(file));
        EXPECT_TRUE(settings.m_data_directory.empty());
        EXPECT_FALSE(std::filesystem::exists(folder + "a")) << "no folder may be created";
    }
}

TEST(GlobalSettingsInstance, CreatedOnceUntilDestroyed) {
    spGlobalSettings* first = GetGlobalSettings();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetGlobalSettings(), first);
    EXPECT_EQ(first->GetAppName(), "SIP SoftPhone");
    EXPECT_EQ(first->m_main_frame, nullptr);
    DestroyGlobalSettings();
    // After destruction the next call to Get creates an instance again; the final Destroy leaves
    // none behind.
    EXPECT_NE(GetGlobalSettings(), nullptr);
    DestroyGlobalSettings();
}

}  // namespace
