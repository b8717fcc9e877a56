// The control keeps its settings for the user in HKCU\Software\VelmoraCAD\CADControl:
// a control made later (a later session) starts with what an earlier one was told.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <string>

#include "cadcontrol/ICadEditor.h"

namespace {

// Talks to the registered control through COM and checks that settings sent as XML to one instance
// are reported by an instance created later. The fixture deletes the registry key around each
// test, so a control created before anything is written reports the defaults. One test lets the
// control fill the key itself, the other writes values into it by hand and looks at which of them
// the next control accepts.
const wchar_t kKey[] = L"Software\\VelmoraCAD\\CADControl";
const wchar_t kFirstRun[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><command text=\"SetLanguage "
    L"Chinese\" /><command text=\"hiding measurements off\" /><command text=\"hiding texts off\" /><command "
    L"text=\"lineweight off\" /><command text=\"Ribbon on\" /></cadsofttools>";
const wchar_t kBlack[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    L"on\"/><command text=\"FittoWindow\" /></cadsofttools>";
const wchar_t kSettings[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getsettings/></cadsofttools>";

// Needs COM initialised, which the fixture does. The caller owns the returned reference and must
// release it; null means the ProgID did not resolve or the object could not be created.
ICadEditor* Create() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid))) return nullptr;
    ICadEditor* editor = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICadEditor,
                                reinterpret_cast<void**>(&editor))))
        return nullptr;
    return editor;
}

// A failed call and a null answer both become "error", which is what callers compare with; an
// empty but non-null answer comes back as an empty string.
std::wstring Send(ICadEditor* editor, const wchar_t* text) {
    BSTR command = SysAllocString(text);
    BSTR answer = nullptr;
    const HRESULT hr = editor->ProcessXML(command, &answer);
    SysFreeString(command);
    std::wstring out = SUCCEEDED(hr) && answer ? std::wstring(answer, SysStringLen(answer)) : L"error";
    SysFreeString(answer);
    return out;
}

// The settings a fresh control starts with.
std::wstring FreshSettings() {
    ICadEditor* editor = Create();
    if (!editor) return L"no control";
    const std::wstring answer = Send(editor, kSettings);
    editor->Release();
    return answer;
}

class StoredSettings : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        // The result is ignored because the key need not exist yet.
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);
    }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kKey);  // the next tests start from the defaults
        CoUninitialize();
    }
};

}  // namespace

TEST_F(StoredSettings, ALaterControlStartsWithWhatAnEarlierOneWasTold) {
    // Read before any command is sent, so that English and Ribbon off are known starting points
    // and the later Chinese and Ribbon on must come from the commands.
    const std::wstring defaults = FreshSettings();
    ASSERT_NE(defaults.find(L"Language=\"English\""), std::wstring::npos) << "no control registered?";
    EXPECT_NE(defaults.find(L"Ribbon=\"off\""), std::wstring::npos);
    {
        ICadEditor* first = Create();
        ASSERT_NE(first, nullptr);
        EXPECT_NE(Send(first, kFirstRun), L"error");
        EXPECT_NE(Send(first, kBlack), L"error");
        first->Release();
    }
    const std::wstring later = FreshSettings();
    // One search covers both documents: BlackBackground comes from kBlack, the other values from
    // kFirstRun. As a single substring it also fixes the order and spacing of the attributes.
    EXPECT_NE(later.find(L"BlackBackground=\"on\" Language=\"Chinese\" HidingMeasurements=\"off\" "
                         L"HidingTexts=\"off\" Lineweight=\"off\" Ribbon=\"on\""),
              std::wstring::npos)
        << later;
    wchar_t text[64] = {};
    // The size is in bytes, not characters: 64 wide characters make 128.
    DWORD bytes = sizeof(text);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kKey, L"Language", RRF_RT_REG_SZ, nullptr, text, &bytes),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, L"Chinese");
}

TEST_F(StoredSettings, ValuesOfTheWrongTypeOrFormAreIgnored) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // A number where text is expected: Ribbon has to stay off although the value is 1.
    const DWORD one = 1;
    RegSetValueExW(key, L"Ribbon", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    // Copied unescaped into the settings answer, the quote and "/>" would end the attribute and
    // its element early. The sizes passed here include the terminating null, as REG_SZ data
    // should.
    const wchar_t bad[] = L"Chinese\"/><x";
    RegSetValueExW(key, L"Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), sizeof bad);
    // A well-formed value beside the two bad ones shows that they do not cost the rest of the key.
    const wchar_t on[] = L"on";
    RegSetValueExW(key, L"Lineweight", 0, REG_SZ, reinterpret_cast<const BYTE*>(on), sizeof on);
    RegCloseKey(key);
    const std::wstring s = FreshSettings();
    EXPECT_NE(s.find(L"Language=\"English\""), std::wstring::npos) << s;
    EXPECT_NE(s.find(L"Ribbon=\"off\""), std::wstring::npos) << s;
    EXPECT_NE(s.find(L"Lineweight=\"on\""), std::wstring::npos) << s;
}
