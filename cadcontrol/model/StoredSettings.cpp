/*
 * Turns the control's settings into name and text pairs and back. The two directions share no
 * table: each spells out the names itself, so a name changed in one must change in the other or
 * that setting silently stops being restored.
 */
#include "StoredSettings.h"

#include "Xml.h"  // EqualsNoCase

namespace cadctl {

namespace {

const char* OnOff(bool b) { return b ? "on" : "off"; }

bool ReadFlag(const std::string& text, bool& flag) {
    if (EqualsNoCase(text, "on")) {
        flag = true;
    } else if (EqualsNoCase(text, "off")) {
        flag = false;
    } else {
        return false;
    }
    return true;
}

// A tag such as "zh-CN" fails on its hyphen.
bool IsLanguageWord(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return true;
}

}  // namespace

StoredValues SettingsToStore(const Settings& s) {
    return {{"BlackBackground", OnOff(s.blackBackground)},
            {"HidingMeasurements", OnOff(s.hideMeasurements)},
            {"HidingTexts", OnOff(s.hideTexts)},
            {"Lineweight", OnOff(s.lineweight)},
            {"Ribbon", OnOff(s.ribbon)},
            {"Language", s.language}};
}

Settings SettingsFromStore(const StoredValues& values, Settings s) {
    for (const auto& [name, text] : values) {
        bool flag = false;
        // Language comes first because its word would fail the flag test that guards the other
        // names. Names match exactly, and of duplicates the last well-formed one wins.
        if (name == "Language") {
            if (IsLanguageWord(text)) s.language = text;
        } else if (!ReadFlag(text, flag)) {
            continue;
        } else if (name == "BlackBackground") {
            s.blackBackground = flag;
        } else if (name == "HidingMeasurements") {
            s.hideMeasurements = flag;
        } else if (name == "HidingTexts") {
            s.hideTexts = flag;
        } else if (name == "Lineweight") {
            s.lineweight = flag;
        } else if (name == "Ribbon") {
            s.ribbon = flag;
        }
    }
    return s;
}

}  // namespace cadctl
