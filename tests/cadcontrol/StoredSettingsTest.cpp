// The control's settings kept for the user: the stored form, what a damaged store
// costs, and that the editor starts from the store and hands every change to it.
#include <gtest/gtest.h>

#include "Editor.h"
#include "NativePlatform.h"
#include "StoredSettings.h"

using cadctl::Settings;
using cadctl::SettingsFromStore;
using cadctl::SettingsToStore;
using cadctl::StoredValues;

TEST(StoredSettings, EverySettingRoundTrips) {
    Settings s;
    s.blackBackground = true;
    s.hideTexts = true;
    s.ribbon = true;
    s.language = "Chinese";
    const StoredValues stored = SettingsToStore(s);
    EXPECT_EQ(stored.size(), 6u);
    const Settings back = SettingsFromStore(stored);
    EXPECT_TRUE(back.blackBackground && back.hideTexts && back.ribbon);
    EXPECT_FALSE(back.hideMeasurements || back.lineweight);
    EXPECT_EQ(back.language, "Chinese");
    EXPECT_EQ(SettingsFromStore({}).language, "English");  // nothing stored: the defaults
}

TEST(StoredSettings, ADamagedStoreCostsOnlyWhatItDamaged) {
    Settings defaults;
    defaults.lineweight = true;
    const Settings s = SettingsFromStore({{"Ribbon", "ON"},
                                          {"Lineweight", "maybe"},   // not a flag: the default stays
                                          {"Language", "Chi nese"},  // not a word
                                          {"Language", std::string(33, 'a')},
                                          {"Language", "Chinese\"/><x"},  // what a hostile store might hold
                                          {"Unknown", "on"},
                                          {"HidingTexts", ""}},
                                         defaults);
    EXPECT_TRUE(s.ribbon);
    EXPECT_TRUE(s.lineweight);
    EXPECT_EQ(s.language, "English");
    EXPECT_FALSE(s.hideTexts);
}

namespace {

// A platform whose store is a member: the values survive the editor as the registry does.
struct StoringPlatform : NativePlatform {
    StoredValues store;
    int writes = 0;
    void LoadSettings(Settings& s) override { s = SettingsFromStore(store, s); }
    void SettingsChanged(const Settings& s) override {
        store = SettingsToStore(s);
        ++writes;
    }
};

const char kFirstRun[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><command text=\"SetLanguage "
    "Chinese\" /><command text=\"hiding measurements off\" /><command text=\"hiding texts off\" /><command "
    "text=\"lineweight off\" /><command text=\"Ribbon on\" /></cadsofttools>";

}  // namespace

TEST(StoredSettings, TheSettingsOfOneSessionHoldInTheNext) {
    StoringPlatform platform;
    {
        cadctl::Editor first(platform);
        EXPECT_EQ(first.GetSettings().language, "English");
        ASSERT_EQ(first.Execute(kFirstRun).status, cadctl::Status::kOk);
        EXPECT_EQ(platform.writes, 5);  // each setting command stores
        // Queries and fitting change nothing to store.
        first.Execute(
            "<?xml version=\"1.0\"?><cadsofttools version=\"2\"><getsettings/><command text=\"FittoWindow\"/>"
            "</cadsofttools>");
        EXPECT_EQ(platform.writes, 5);
    }
    cadctl::Editor next(platform);  // a later session: nothing is sent again
    EXPECT_EQ(next.GetSettings().language, "Chinese");
    EXPECT_TRUE(next.GetSettings().ribbon);
    EXPECT_FALSE(next.GetSettings().lineweight);
}
