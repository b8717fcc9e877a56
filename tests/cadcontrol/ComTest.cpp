// The drawing control as a COM server under Wine: registration, activation by
// ProgID, the command method in v-table slot 7, error information, the command
// log, in-place activation in a real container window, and the file dialogs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <ole2.h>
#include <olectl.h>

#include "TestHost.h"
#include "cadcontrol/ICadEditor.h"

namespace {

// The same identifier stands as text in the registry path of the registration test; the two must
// change together.
const CLSID kClsid = {0x68D83553, 0x8208, 0x45B2, {0xAE, 0x80, 0x0A, 0xAC, 0xCB, 0x59, 0x37, 0x1B}};
const wchar_t kProgId[] = L"CADEditorLib.SgCADEditor";
// The tests expect this status when a file is read but its content is broken, and kIoError when a
// file can't be read or written at all.
const HRESULT kBadFile = static_cast<HRESULT>(0x80040201L);
const HRESULT kIoError = static_cast<HRESULT>(0x80040202L);

// The editor's command texts, exactly as it sends them.
const wchar_t kNew[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"New\"/></cadsofttools>";
const wchar_t kOpen[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"Open\"/></cadsofttools>";
// The %s is filled by Format below, not by printf. The value lands inside an XML attribute, so a
// path with characters such as & must go through XmlEscaped first.
const wchar_t kLoadFormat[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><load "
    L"file=\"%s\"/></cadsofttools>";
const wchar_t kSave[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"Save\"/></cadsofttools>";
const wchar_t kSaveAs[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"SaveAs\"/></cadsofttools>";
const wchar_t kExportFormat[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><save><ExportParams FileName = "
    L"\"%s\" Format = \".pdf\"></ExportParams></save></cadsofttools>";
const wchar_t kPrint[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"Print\"/></cadsofttools>";
const wchar_t kUndo[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"Undo\"/></cadsofttools>";
const wchar_t kRedo[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command "
    L"text=\"Redo\"/></cadsofttools>";
const wchar_t kList[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools "
    L"version=\"2\"><getdrawingslist/></cadsofttools>";
// Five commands in one document. Later tests also send it simply to switch the control to Chinese.
const wchar_t kFirstRun[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><command text=\"SetLanguage "
    L"Chinese\" /><command text=\"hiding measurements off\" /><command text=\"hiding texts off\" /><command "
    L"text=\"lineweight off\" /><command text=\"Ribbon on\" /></cadsofttools>";
const wchar_t kBlack[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    L"on\"/></cadsofttools>";
const wchar_t kBlackFit[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><command text=\"BlackBackground "
    L"on\"/><command text=\"FittoWindow\" /></cadsofttools>";
// Adds two entities, a text and a line, which is where the Entities="2" in the tests comes from.
// Sent to a control without drawings, it also brings Drawing1 into being. The log test compares
// the text exactly, including the blank at its end.
const wchar_t kWelcome[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><cadsofttools version=\"2\"><add><cstText Text=\"您好！ "
    L"欢迎使用VelmoraCAD编辑器!!!\" Point=\"0.5, 0.5\" Height=\"1\"/><cstLine point=\"0,0,0\" "
    L"Point1=\"25,0,0\"/></add><FitToSize/></cadsofttools> ";
const wchar_t kSettings[] =
    L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\"><getsettings/></cadsofttools>";
const wchar_t kAnswerHead[] = L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><cadsofttools version=\"2\">";

// Replaces the first %s with the value as it stands. The format must contain one: otherwise find
// returns npos and replace throws out_of_range.
std::wstring Format(const wchar_t* format, const std::wstring& value) {
    std::wstring s = format;
    return s.replace(s.find(L"%s"), 2, value);
}

// Wine shows the Unix root as drive Z:, so /a/b.dll becomes Z:\a\b.dll. Bytes are widened one at a
// time, which suits an ASCII build path.
std::wstring DllPath() {
    std::string unix = CADCONTROL_DLL;
    std::wstring w = L"Z:";
    for (char c : unix) w += c == '/' ? L'\\' : static_cast<wchar_t>(c);
    return w;
}

// Set once by ComEnvironment before the first test and kept loaded for the whole run, because
// CallExport looks up its functions here.
HMODULE g_dll = nullptr;

// A missing export comes back as a failed HRESULT, so the caller's assertion reports it instead of
// the test jumping through a null pointer.
HRESULT CallExport(const char* name) {
    auto fn = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(GetProcAddress(g_dll, name));
    return fn ? fn() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
}

// Prepares the process once for all tests. OLE has to come first, since it makes the main thread
// the single-threaded apartment that in-place activation needs; registering comes last, as it
// calls into the loaded DLL.
class ComEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        g_dll = LoadLibraryW(DllPath().c_str());
        ASSERT_NE(g_dll, nullptr) << "cannot load " << CADCONTROL_DLL;
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    }
    void TearDown() override { OleUninitialize(); }
};

// The initializer runs before main, early enough for the environment to take part in the run.
// GoogleTest owns the object from here on, so nobody else may delete it.
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

// What one command gave back. answerNull tells a null BSTR from an empty one, which look the same
// in answer. description and source stay empty unless the call failed and left error information.
struct Reply {
    HRESULT hr = E_FAIL;
    std::wstring answer;
    std::wstring description;
    std::wstring source;
    bool answerNull = true;
};

// Calls the command method the way the editor does: through v-table slot 7.
Reply Send(ICadEditor* editor, const wchar_t* text, bool nullText = false) {
    using Method = HRESULT(STDMETHODCALLTYPE*)(void*, BSTR, BSTR*);
    // The pointer is read straight from the v-table, so a changed method order in the interface
    // shows up here even if the header changed along with it.
    Method slot7 = reinterpret_cast<Method>((*reinterpret_cast<void***>(editor))[7]);
    // nullText sends a null BSTR, which a caller may pass in place of an empty string; text is
    // ignored then and may be null itself.
    BSTR command = nullText ? nullptr : SysAllocString(text);
    BSTR answer = nullptr;
    Reply r;
    r.hr = slot7(editor, command, &answer);
    SysFreeString(command);
    r.answerNull = answer == nullptr;
    if (answer) r.answer.assign(answer, SysStringLen(answer));
    SysFreeString(answer);
    if (FAILED(r.hr)) {
        ISupportErrorInfo* sei = nullptr;
        if (SUCCEEDED(editor->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei)))) {
            // The COM protocol for rich errors: the object must first confirm that it reports
            // errors for this interface, because the error object belongs to the thread and could
            // otherwise stem from some other call.
            if (sei->InterfaceSupportsErrorInfo(IID_ICadEditor) == S_OK) {
                IErrorInfo* info = nullptr;
                // GetErrorInfo hands over the thread's error object and clears it, so a refusal
                // read here can't be mistaken for the result of a later call.
                if (GetErrorInfo(0, &info) == S_OK && info) {
                    BSTR d = nullptr, s = nullptr;
                    info->GetDescription(&d);
                    info->GetSource(&s);
                    if (d) r.description = d;
                    if (s) r.source = s;
                    // Both strings belong to the caller after the getters return; SysFreeString
                    // accepts null, so a missing one needs no check.
                    SysFreeString(d);
                    SysFreeString(s);
                    info->Release();
                }
            }
            sei->Release();
        }
    }
    return r;
}

// Goes through the registry as a container would, so it also depends on the registration made in
// ComEnvironment. The caller owns the returned reference; null means that the lookup or the
// creation failed.
ICadEditor* CreateByProgId() {
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(kProgId, &clsid))) return nullptr;
    ICadEditor* editor = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_ICadEditor,
                                reinterpret_cast<void**>(&editor))))
        return nullptr;
    return editor;
}

// Makes a new folder on each call. The process id keeps parallel runs apart and the counter keeps
// calls apart: the first two folders of process 42 end in cadctl-42-1 and cadctl-42-2.
std::wstring TempDir() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    static int n = 0;
    std::wstring dir = std::wstring(base) + L"cadctl-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(++n);
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Returns the whole file, or an empty string if it can't be opened, so a missing file and an empty
// one look alike. Sharing for writing lets it read a file that is still open for writing
// elsewhere.
std::string ReadBytes(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    std::string out;
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD wrote;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
    CloseHandle(h);
}

std::string Utf8(const std::wstring& w) {
    // The first call measures, the second fills. As the length is passed explicitly, n counts no
    // terminator: a single 图 gives 3, and the string holds just those three bytes.
    int n =
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(n, '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again: a&b becomes
// a&amp;b.
std::wstring XmlEscaped(const std::wstring& s) {
    std::wstring out;
    for (wchar_t c : s) {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'<')
            out += L"&lt;";
        else if (c == L'>')
            out += L"&gt;";
        else if (c == L'"')
            out += L"&quot;";
        else if (c == L'\'')
            out += L"&apos;";
        else
            out += c;
    }
    return out;
}

void Pump(DWORD ms) {
    // As the loop tests at its end, waiting messages are dispatched at least once, even for 0 ms.
    // The signed difference keeps the comparison right when the tick counter wraps.
    DWORD end = GetTickCount() + ms;
    do {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

// The settings the control keeps for the user: every test starts from the defaults and
// leaves none behind (a test that sets Chinese would otherwise change the next one's boxes).
void ForgetStoredSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\VelmoraCAD\\CADControl"); }

// A listener instead of fixture code, so that plain TESTs are covered as well. The start event
// comes before a fixture's SetUp, so a control created there already finds the settings gone.
class ForgetStoredSettingsAroundEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ForgetStoredSettings(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ForgetStoredSettings(); }
};

// The variable exists for its initializer, which adds the listener before main runs. GoogleTest
// takes ownership of the listener.
const bool g_forgetStoredSettings = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetStoredSettingsAroundEachTest);
    return true;
}();

// Gives each test a control of its own, without a host window; the tests that need a window use
// TestHost instead.
class Control : public ::testing::Test {
  protected:
    void SetUp() override {
        editor = CreateByProgId();
        ASSERT_NE(editor, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion in SetUp, when there is no control to
        // release.
        if (editor) editor->Release();
    }
    ICadEditor* editor = nullptr;
};

}  // namespace

TEST(Registration, ProgIdAndClassAreRegisteredForTheDll) {
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsid));

    wchar_t value[1024];
    DWORD size = sizeof value;
    const wchar_t key[] = L"Software\\Classes\\CLSID\\{68D83553-8208-45B2-AE80-0AACCB59371B}\\InprocServer32";
    // A null value name reads the key's default value, which holds the path of the server DLL.
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key, nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(lstrcmpiW(value, DllPath().c_str()), 0) << Utf8(value);
    // RegGetValueW overwrote size with the length of the path. Without the reset, the next call
    // would be told that the buffer is only that long.
    size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, key, L"ThreadingModel", RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(value, L"Apartment");

    // Unregistering removes the ProgID; registering again restores it.
    ASSERT_EQ(CallExport("DllUnregisterServer"), S_OK);
    EXPECT_NE(CLSIDFromProgID(kProgId, &clsid), S_OK);
    // The other tests create the control by its ProgID, so the registration has to be back before
    // this one ends.
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    ASSERT_EQ(CLSIDFromProgID(kProgId, &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsid));
}

// Asks for the interfaces a container needs, then makes one call through IDispatch, the way a
// script would. The answer must have the same form as one from the v-table, here an empty drawings
// list.
TEST_F(Control, ActivatedByProgIdItOffersTheControlInterfaces) {
    const IID iids[] = {IID_IUnknown,    IID_IDispatch,    IID_ISupportErrorInfo,
                        IID_IOleObject,  IID_IOleWindow,   IID_IOleInPlaceObject,
                        IID_IOleControl, IID_IViewObject2, IID_IPersistStreamInit};
    for (const IID& iid : iids) {
        IUnknown* p = nullptr;
        EXPECT_EQ(editor->QueryInterface(iid, reinterpret_cast<void**>(&p)), S_OK);
        if (p) p->Release();
    }
    // Late binding reaches the same method.
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(L"ProcessXML");
    ASSERT_EQ(editor->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(kList);
    // One positional argument and no named ones. The variant owns the BSTR, which VariantClear
    // frees at the end together with the result.
    DISPPARAMS params = {&arg, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(editor->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr), S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    EXPECT_EQ(std::wstring(result.bstrVal),
              std::wstring(kAnswerHead) + L"<drawings></drawings></cadsofttools>");
    VariantClear(&result);
    VariantClear(&arg);
}

// Commands arrive here before any drawing exists, and the settings answer then has to show them
// all. The one drawing and its two entities come from the welcome text, the Chinese language and
// the four switches after it from kFirstRun.
TEST_F(Control, TheFirstRunTextsChangeTheDrawingAndTheSettings) {
    EXPECT_EQ(Send(editor, kBlackFit).hr, S_OK);
    Reply r = Send(editor, kWelcome);
    EXPECT_EQ(r.hr, S_OK) << Utf8(r.description);
    EXPECT_FALSE(r.answerNull);
    EXPECT_EQ(Send(editor, kFirstRun).hr, S_OK);
    EXPECT_EQ(Send(editor, kBlack).hr, S_OK);
    EXPECT_EQ(Send(editor, kSettings).answer,
              std::wstring(kAnswerHead) +
                  L"<settings BlackBackground=\"on\" Language=\"Chinese\" HidingMeasurements=\"off\" "
                  L"HidingTexts=\"off\" Lineweight=\"off\" Ribbon=\"on\" Drawings=\"1\" Entities=\"2\"/>"
                  L"</cadsofttools>");
    // The file is empty because the drawing was never saved, and modified is there because the
    // welcome text changed it.
    EXPECT_EQ(
        Send(editor, kList).answer,
        std::wstring(kAnswerHead) +
            L"<drawings><Drawing file=\"\" current=\"true\" modified=\"true\" name=\"Drawing1\"/></drawings>"
            L"</cadsofttools>");
}

TEST_F(Control, NewLoadUndoRedoAndExportRoundTrip) {
    const std::wstring dir = TempDir();
    ASSERT_EQ(Send(editor, kNew).hr, S_OK);
    ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
    // The welcome document is undone as one step although it adds two entities: the count goes
    // from 2 to 0, and a redo brings both back.
    EXPECT_EQ(Send(editor, kUndo).hr, S_OK);
    EXPECT_NE(Send(editor, kSettings).answer.find(L"Entities=\"0\""), std::wstring::npos);
    EXPECT_EQ(Send(editor, kRedo).hr, S_OK);
    EXPECT_NE(Send(editor, kSettings).answer.find(L"Entities=\"2\""), std::wstring::npos);
    EXPECT_EQ(Send(editor, kRedo).hr, S_FALSE);  // nothing to redo: no failure, nothing changes

    // Export as the editor formats it (a path with an ampersand comes escaped here).
    const std::wstring pdf = dir + L"\\欢迎 a&b.pdf";
    Reply r = Send(editor, Format(kExportFormat, XmlEscaped(pdf)).c_str());
    ASSERT_EQ(r.hr, S_OK) << Utf8(r.description);
    const std::string bytes = ReadBytes(pdf);
    // Checks the start and the end marker, so a file cut off halfway would not pass. The encoding
    // name between them is a predefined PDF character map for Chinese, which the welcome text
    // needs.
    EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
    EXPECT_NE(bytes.find("/UniGB-UCS2-H"), std::string::npos);
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

    // Load a DXF file: it becomes the current drawing, listed with its full path.
    const std::wstring dxf = dir + L"\\plan & 图.dxf";
    // DXF is pairs of lines, a group code and its value. This is one LINE on layer 0 from (0,0),
    // codes 10 and 20, to (5,5), codes 11 and 21, closed by ENDSEC and EOF.
    WriteBytes(dxf,
               "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n0\nENDSEC\n0\nEOF\n");
    r = Send(editor, Format(kLoadFormat, XmlEscaped(dxf)).c_str());
    ASSERT_EQ(r.hr, S_OK) << Utf8(r.description);
    // Loading adds a drawing and leaves Drawing1 open. The new one is current and has no modified
    // attribute; its name is the file name without the folder, with the ampersand escaped.
    EXPECT_EQ(Send(editor, kList).answer,
              std::wstring(kAnswerHead) +
                  L"<drawings><Drawing file=\"\" current=\"false\" modified=\"true\" name=\"Drawing1\"/>"
                  L"<Drawing file=\"" +
                  XmlEscaped(dxf) +
                  L"\" current=\"true\" name=\"plan &amp; 图.dxf\"/>"
                  L"</drawings></cadsofttools>");
    // Save writes the current drawing back to its file without asking.
    ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
    r = Send(editor, kSave);
    ASSERT_EQ(r.hr, S_OK) << Utf8(r.description);
    // The two escapes are the characters 欢迎, written in the DXF notation for code points, so the
    // file can be searched as plain ASCII.
    EXPECT_NE(ReadBytes(dxf).find("\\U+6B22\\U+8FCE"), std::string::npos);  // the welcome text is in the file
}

// Sends refused commands one after another to the same control, then checks that they left both
// the drawing and the folder as they were.
TEST_F(Control, RefusalsCarryHresultDescriptionAndSource) {
    const std::wstring dir = TempDir();
    const std::wstring corrupt = dir + L"\\corrupt.dxf";
    // The pairs stop in the middle of the LINE, with no ENDSEC or EOF, so the file can be opened
    // and read but not understood.
    WriteBytes(corrupt, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n");
    ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
    // mention is a fragment that must occur in the description, so the rest of the wording may
    // change freely.
    struct Case {
        std::wstring text;
        bool nullText;
        HRESULT hr;
        const wchar_t* mention;
    } cases[] = {
        {L"", true, E_INVALIDARG, L"empty"},
        {L"<?xml version=\"1.0\"?><cadsofttools version=\"2\"><command text=\"New\">", false, E_INVALIDARG,
         L"malformed"},
        {L"<cadsofttools version=\"2\"><command text=\"Explode all\"/></cadsofttools>", false, E_NOTIMPL,
         L"Explode"},
        {Format(kLoadFormat, corrupt), false, kBadFile, L"corrupt.dxf"},
        {Format(kLoadFormat, dir + L"\\missing.dxf"), false, kIoError, L"missing.dxf"},
        {Format(kExportFormat, dir + L"\\no\\such\\folder\\x.pdf"), false, kIoError, L"x.pdf"},
        {Format(kExportFormat, L""), false, E_INVALIDARG, L"no file name"},
        {Format(kExportFormat, dir + L"\\readonly.pdf"), false, kIoError, L"readonly.pdf"},
        {L"<cadsofttools version=\"2\"><setcurrentdrawing index=\"1\"/></cadsofttools>", false, E_INVALIDARG,
         L"no drawing 1"},
        {L"<cadsofttools version=\"2\"><setcurrentdrawing name=\"Drawing9\"/></cadsofttools>", false,
         E_INVALIDARG, L"Drawing9"},
    };
    // Has to exist before the loop, because one row exports to this path and must fail on the
    // read-only attribute without touching the content.
    const std::wstring readonly = dir + L"\\readonly.pdf";
    WriteBytes(readonly, "old");
    SetFileAttributesW(readonly.c_str(), FILE_ATTRIBUTE_READONLY);
    for (const Case& c : cases) {
        Reply r = Send(editor, c.text.c_str(), c.nullText);
        EXPECT_EQ(r.hr, c.hr) << Utf8(c.text);
        EXPECT_TRUE(r.answerNull);
        EXPECT_NE(r.description.find(c.mention), std::wstring::npos) << Utf8(r.description);
        // The source is the ProgID, by which a caller can tell which component refused.
        EXPECT_EQ(r.source, L"CADEditorLib.SgCADEditor");
    }
    // Nothing was lost: the one drawing is still current with its two entities, no stray files.
    EXPECT_NE(Send(editor, kSettings).answer.find(L"Drawings=\"1\" Entities=\"2\""), std::wstring::npos);
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + L"\\*").c_str(), &fd);
    int files = 0;
    do {
        // Directories are skipped, which also removes the . and .. entries that the search
        // returns. A temporary file left behind by the failed export would raise the count.
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
    } while (FindNextFileW(find, &fd));
    FindClose(find);
    EXPECT_EQ(files, 2);  // only corrupt.dxf and readonly.pdf, unchanged
    EXPECT_EQ(ReadBytes(readonly), "old");
    // A successful call clears the error information of an earlier refusal.
    EXPECT_EQ(Send(editor, kList).hr, S_OK);
    IErrorInfo* info = nullptr;
    // S_FALSE means that the thread has no error object. Send fetches one only after a failure, so
    // anything left over from the successful call would still be found here.
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
    if (info) info->Release();
}

// Pins the log format: the text as sent, a line break, then an arrow with the status. The control
// already exists when the variable is set, so logging has to take effect without creating a new
// one.
TEST_F(Control, CommandLogRecordsEveryTextAndItsStatusInOrder) {
    const std::wstring log = TempDir() + L"\\commands.log";
    SetEnvironmentVariableW(L"CADCONTROL_LOG", log.c_str());
    Send(editor, kBlackFit);
    Send(editor, kWelcome);
    Send(editor, L"<cadsofttools version=\"2\"><command text=\"Bogus\"/></cadsofttools>");
    Send(editor, nullptr, true);
    Send(editor, kUndo);
    Send(editor, kUndo);
    // The variable belongs to the process; removing it keeps the commands of later tests out of
    // this log.
    SetEnvironmentVariableW(L"CADCONTROL_LOG", nullptr);
    // The null command logs an empty text, hence the line break before its arrow. The first undo
    // takes back the welcome text and the second finds nothing, so the background and fit commands
    // sent before it are no undo steps.
    const std::string expected =
        Utf8(kBlackFit) + "\n-> OK\n" + Utf8(kWelcome) + "\n-> OK\n" +
        "<cadsofttools version=\"2\"><command text=\"Bogus\"/></cadsofttools>\n"
        "-> FAILED 0x80004001 Refused \"Bogus\": unknown command \"Bogus\"\n"
        "\n-> FAILED 0x80070057 Refused an empty command text: a command document is required\n" +
        Utf8(kUndo) + "\n-> OK\n" + Utf8(kUndo) + "\n-> NOOP Undo: nothing to undo\n";
    EXPECT_EQ(ReadBytes(log), expected);
}

TEST(InPlace, ActivatesAsAChildOfTheHostAndFollowsItsRectangle) {
    ICadEditor* editor = CreateByProgId();
    ASSERT_NE(editor, nullptr);
    {
        TestHost host;
        ASSERT_TRUE(host.CreateHostWindow(640, 400));
        ASSERT_EQ(host.Embed(editor, OLEIVERB_INPLACEACTIVATE), S_OK);
        // The host counts the callbacks it receives, so 1 means that the control asked and
        // activated just once.
        EXPECT_EQ(host.canActivate, 1);
        EXPECT_EQ(host.onInPlaceActivate, 1);
        IOleInPlaceObject* ipo = nullptr;
        ASSERT_EQ(editor->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo)), S_OK);
        HWND child = nullptr;
        ASSERT_EQ(ipo->GetWindow(&child), S_OK);
        ipo->Release();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(GetParent(child), host.window);
        EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CHILD);
        EXPECT_TRUE(IsWindowVisible(child));
        RECT r;
        GetWindowRect(child, &r);
        // The window without borders fills the host exactly, so its outer size equals the size
        // asked for.
        EXPECT_EQ(r.right - r.left, 640);
        EXPECT_EQ(r.bottom - r.top, 400);

        RECT moved = {10, 20, 310, 220};
        ASSERT_EQ(host.Move(moved), S_OK);
        GetWindowRect(child, &r);
        // The rectangle is in screen coordinates; mapped to the host, it can be compared with the
        // one passed to Move wherever the host window stands.
        MapWindowPoints(nullptr, host.window, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        EXPECT_EQ(r.right, 310);
        EXPECT_EQ(r.bottom, 220);

        // UI activation tells the frame which object is active.
        ASSERT_EQ(host.oleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, &host, 0, host.window, &host.pos),
                  S_OK);
        // The host passes itself as the client site of the verb and counts the call; activeObject
        // shows that the frame was told as well.
        EXPECT_EQ(host.onUIActivate, 1);
        EXPECT_NE(host.activeObject, nullptr);
        EXPECT_EQ(Send(editor, kWelcome).hr, S_OK);  // commands work while active

        // Closing must undo both stages, so each deactivation is counted once, matching the single
        // activations above.
        ASSERT_EQ(host.Close(), S_OK);
        EXPECT_FALSE(IsWindow(child));
        EXPECT_EQ(host.onInPlaceDeactivate, 1);
        EXPECT_EQ(host.onUIDeactivate, 1);
    }
    editor->Release();
}

// A container may destroy its window before it closes the object. The control then has to live on
// without a window, and the later Close still has to produce one deactivation, neither none nor
// two.
TEST(InPlace, TheHostWindowMayEndFirst) {
    ICadEditor* editor = CreateByProgId();
    ASSERT_NE(editor, nullptr);
    {
        TestHost host;
        ASSERT_TRUE(host.CreateHostWindow(320, 200));
        ASSERT_EQ(host.Embed(editor, OLEIVERB_INPLACEACTIVATE), S_OK);
        DestroyWindow(host.window);  // takes the control's child window with it
        // The handle is dead from here on; clearing it keeps the host from using it again.
        host.window = nullptr;
        EXPECT_EQ(Send(editor, kWelcome).hr, S_OK);  // still carries out commands
        IOleInPlaceObject* ipo = nullptr;
        ASSERT_EQ(editor->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo)), S_OK);
        // Starts from a value that is not null, so the check below proves that GetWindow cleared
        // the output itself on failure.
        HWND child = reinterpret_cast<HWND>(1);
        EXPECT_EQ(ipo->GetWindow(&child), E_FAIL);
        EXPECT_EQ(child, nullptr);
        ipo->Release();
        EXPECT_EQ(host.Close(), S_OK);
        EXPECT_EQ(host.onInPlaceDeactivate, 1);
    }
    editor->Release();
}

TEST(InPlace, ShowsTheWelcomeDrawingOnBlack) {
    ICadEditor* editor = CreateByProgId();
    ASSERT_NE(editor, nullptr);
    {
        TestHost host;
        ASSERT_TRUE(host.CreateHostWindow(800, 500));
        ASSERT_EQ(host.Embed(editor, OLEIVERB_INPLACEACTIVATE), S_OK);
        ASSERT_EQ(Send(editor, kBlackFit).hr, S_OK);
        ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
        ASSERT_EQ(Send(editor, kFirstRun).hr, S_OK);
        HWND child = nullptr;
        IOleInPlaceObject* ipo = nullptr;
        editor->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&ipo));
        ipo->GetWindow(&child);
        ipo->Release();
        // Forces the pending paint at once; the pumping that follows handles whatever the control
        // has posted to itself.
        UpdateWindow(child);
        Pump(300);

        // Read back what the control painted.
        RECT rc;
        GetClientRect(child, &rc);
        HDC dc = GetDC(child);
        HDC mem = CreateCompatibleDC(dc);
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = rc.right;
        // A negative height stores the rows from the top down. The counts below do not depend on
        // the order.
        bi.bmiHeader.biHeight = -rc.bottom;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(mem, bmp);
        BitBlt(mem, 0, 0, rc.right, rc.bottom, dc, 0, 0, SRCCOPY);
        GdiFlush();
        const auto* px = static_cast<const unsigned*>(bits);
        int black = 0, white = 0, other = 0;
        for (int i = 0; i < rc.right * rc.bottom; ++i) {
            // The top byte of a 32-bit pixel carries no color and may hold anything, so it is
            // masked off before comparing.
            unsigned c = px[i] & 0xFFFFFF;
            if (c == 0)
                ++black;
            else if (c == 0xFFFFFF)
                ++white;
            else
                ++other;
        }
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
        ReleaseDC(child, dc);
        // The limits grow with the window: at 800 by 500 there are 400000 pixels, so black must
        // exceed 200000, white 400, and white and other colors together 800.
        const int total = rc.right * rc.bottom;
        EXPECT_GT(black, total / 2);         // black background
        EXPECT_GT(white, rc.right / 2);      // the 25-unit line spans most of the width
        EXPECT_GT(other + white, rc.right);  // the ribbon strip and anti-aliased text

        // With the variable set, the window stays up for that many milliseconds, so that a person
        // can look at it.
        if (const char* hold = std::getenv("CADCONTROL_TEST_HOLD_MS"))
            Pump(static_cast<DWORD>(std::atoi(hold)));
        host.Close();
    }
    editor->Release();
}

namespace {

// Works a modal dialog of this process from a second thread, as a user would:
// waits for the window with `title`, types `text` into its file name box and
// confirms, or cancels when `text` is empty.
class DialogDriver {
  public:
    // Starts the thread at once. It must be created before the command that opens the dialog,
    // because that call does not return until the dialog is closed.
    DialogDriver(std::wstring title, std::wstring text)
        : title_(std::move(title)), text_(std::move(text)), thread_([this] { Run(); }) {}
    // Waits for the thread, so a driver whose dialog never appears holds up the end of its block
    // for the full search time.
    ~DialogDriver() { thread_.join(); }
    // Does not wait for the thread. The tests ask after the command has returned; by then the
    // dialog was answered, and the flag is set before the answer is posted.
    bool Found() const { return found_; }

  private:
    struct Search {
        const std::wstring* title;
        HWND hwnd;
    };
    static BOOL CALLBACK OnTop(HWND h, LPARAM p) {
        auto* s = reinterpret_cast<Search*>(p);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        wchar_t text[256];
        // The process id rules out a window of the same title from another program. Returning
        // FALSE ends the enumeration with the match stored.
        if (pid == GetCurrentProcessId() && IsWindowVisible(h) && GetWindowTextW(h, text, 256) &&
            *s->title == text) {
            s->hwnd = h;
            return FALSE;
        }
        return TRUE;
    }
    static BOOL CALLBACK OnChild(HWND h, LPARAM p) {
        wchar_t cls[64];
        GetClassNameW(h, cls, 64);
        // Takes the first edit box that is visible and enabled, skipping hidden ones that a dialog
        // may contain.
        if (lstrcmpiW(cls, L"Edit") == 0 && IsWindowVisible(h) && IsWindowEnabled(h)) {
            *reinterpret_cast<HWND*>(p) = h;
            return FALSE;
        }
        return TRUE;
    }
    void Run() {
        Search s = {&title_, nullptr};
        // 150 rounds of 100 ms allow the dialog about 15 seconds to appear.
        for (int i = 0; i < 150 && !s.hwnd; ++i) {
            Sleep(100);
            EnumWindows(OnTop, reinterpret_cast<LPARAM>(&s));
        }
        if (!s.hwnd) return;
        found_ = true;
        Sleep(300);  // let the dialog finish its set-up
        if (text_.empty()) {
            // Posted, so this thread does not wait while the dialog closes on the other one.
            PostMessageW(s.hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        HWND edit = nullptr;
        EnumChildWindows(s.hwnd, OnChild, reinterpret_cast<LPARAM>(&edit));
        // Sent and not posted, so the box has taken the text before OK is pressed, and the string
        // stays alive while it is read.
        if (edit) SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text_.c_str()));
        Sleep(100);
        PostMessageW(s.hwnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(s.hwnd, IDOK)));
    }

    std::wstring title_, text_;
    std::atomic<bool> found_{false};
    // Declared last because members are initialized in this order: the thread starts running in
    // the constructor and uses the title, the text and the flag.
    std::thread thread_;
};

}  // namespace

TEST_F(Control, SaveOfAnUnsavedDrawingAndOpenGoThroughTheShellDialogs) {
    const std::wstring dir = TempDir();
    const std::wstring path = dir + L"\\saved drawing.dxf";
    ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
    {
        DialogDriver user(L"Save drawing as", path);
        // The drawing has no file yet, so a plain Save has to ask for a name. The call blocks
        // until the driver has confirmed the dialog.
        Reply r = Send(editor, kSave);
        EXPECT_EQ(r.hr, S_OK) << Utf8(r.description);
        EXPECT_TRUE(user.Found());
    }
    EXPECT_NE(ReadBytes(path).find("\\U+6B22\\U+8FCE"), std::string::npos);
    // After the save the drawing carries the new path and name, and its modified attribute is
    // gone.
    EXPECT_EQ(Send(editor, kList).answer, std::wstring(kAnswerHead) + L"<drawings><Drawing file=\"" +
                                              XmlEscaped(path) +
                                              L"\" current=\"true\" name=\"saved drawing.dxf\"/></drawings>"
                                              L"</cadsofttools>");

    ICadEditor* second = CreateByProgId();
    ASSERT_NE(second, nullptr);
    {
        DialogDriver user(L"Open drawing", path);
        Reply r = Send(second, kOpen);
        EXPECT_EQ(r.hr, S_OK) << Utf8(r.description);
        EXPECT_TRUE(user.Found());
    }
    // Opening into a fresh control gives one drawing with two entities, so both the text and the
    // line survived the file.
    EXPECT_NE(Send(second, kSettings).answer.find(L"Drawings=\"1\" Entities=\"2\""), std::wstring::npos);
    {
        // Cancelling changes nothing and is no failure.
        DialogDriver user(L"Open drawing", L"");
        EXPECT_EQ(Send(second, kOpen).hr, S_FALSE);
        EXPECT_TRUE(user.Found());
    }
    {
        DialogDriver user(L"Save drawing as", L"");
        EXPECT_EQ(Send(second, kSaveAs).hr, S_FALSE);
    }
    // Both controls hold the same saved file, so equal lists show that neither cancelled dialog
    // added a drawing or changed a name.
    EXPECT_EQ(Send(second, kList).answer, Send(editor, kList).answer);
    second->Release();
}

TEST_F(Control, PrintAsksThePrintDialog) {
    ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
    // If no dialog opens, the driver's thread searches for its full time, and the test ends only
    // after that.
    DialogDriver user(L"Print", L"");
    Reply r = Send(editor, kPrint);
    // With a printer the dialog opens and is cancelled; without one there is nothing to print on.
    if (r.hr == E_FAIL) {
        EXPECT_NE(r.description.find(L"printer"), std::wstring::npos) << Utf8(r.description);
    } else {
        EXPECT_EQ(r.hr, S_FALSE) << Utf8(r.description);
    }
}

namespace {

// Waits up to `ms` for a visible top-level window of this process titled `title`,
// reads its static text and presses OK, from a second thread.
class BoxReader {
  public:
    BoxReader(std::wstring title, int ms) : title_(std::move(title)), ms_(ms), thread_([this] { Run(); }) {}
    // Found may have joined the thread already, and joining twice would throw, hence the test.
    ~BoxReader() {
        if (thread_.joinable()) thread_.join();
    }
    bool Found() {
        // Joining first means that the text is complete and the result final when this returns. It
        // may be called once per reader, and Text is to be read after it.
        thread_.join();
        return found_;
    }
    const std::wstring& Text() const { return text_; }

  private:
    void Run() {
        // waited counts the sleeps and not the time spent between them, so ms_ is a lower bound
        // for the search.
        for (int waited = 0; waited < ms_; waited += 100) {
            Sleep(100);
            HWND box = FindWindowW(L"#32770", title_.c_str());
            DWORD pid = 0;
            if (box) GetWindowThreadProcessId(box, &pid);
            // A box that is not there yet, belongs to another process or is still hidden leads to
            // another round instead of ending the search.
            if (!box || pid != GetCurrentProcessId() || !IsWindowVisible(box)) continue;
            wchar_t text[2048] = {};
            // The text of a standard message box is a static control with the id -1, which is
            // 0xFFFF in 16 bits.
            GetDlgItemTextW(box, 0xFFFF, text, 2048);
            text_ = text;
            found_ = true;
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            return;
        }
    }
    std::wstring title_;
    int ms_;
    std::wstring text_;
    std::atomic<bool> found_{false};
    std::thread thread_;
};

}  // namespace

TEST(InPlace, AFailedOpenIsExplainedInABoxInTheControlsLanguageUnlessTheHostSaysNot) {
    wchar_t saved[8] = {};
    // The run may already have boxes switched off. The setting is kept so that it can be put back
    // at the end, and removed here because the first two parts need the boxes.
    const bool hadQuiet = GetEnvironmentVariableW(L"CADCONTROL_NO_MESSAGE_BOX", saved, 8) > 0;
    SetEnvironmentVariableW(L"CADCONTROL_NO_MESSAGE_BOX", nullptr);
    const std::wstring dir = TempDir();
    const std::wstring corrupt = dir + L"\\damaged.dxf";
    WriteBytes(corrupt, "0\nSECTION\n2\nENTITIES\n0\nLINE\n10\n1\n");
    ICadEditor* editor = CreateByProgId();
    ASSERT_NE(editor, nullptr);
    {
        TestHost host;
        ASSERT_TRUE(host.CreateHostWindow(800, 500));
        ASSERT_EQ(host.Embed(editor, OLEIVERB_INPLACEACTIVATE), S_OK);
        ASSERT_EQ(Send(editor, kWelcome).hr, S_OK);
        {
            // Created before the load, since the box blocks that call until the reader presses OK.
            BoxReader user(L"VelmoraCAD drawing", 10000);
            EXPECT_EQ(Send(editor, Format(kLoadFormat, corrupt).c_str()).hr, kBadFile);
            ASSERT_TRUE(user.Found());
            EXPECT_NE(user.Text().find(L"The drawing could not be opened."), std::wstring::npos);
            EXPECT_NE(user.Text().find(L"damaged.dxf"), std::wstring::npos);
        }
        // Switches the language of the running control, so the title and the text of the next box
        // must both be Chinese.
        ASSERT_EQ(Send(editor, kFirstRun).hr, S_OK);  // Chinese
        {
            BoxReader user(L"VelmoraCAD 图纸", 10000);
            EXPECT_EQ(Send(editor, Format(kLoadFormat, dir + L"\\missing.dxf").c_str()).hr, kIoError);
            ASSERT_TRUE(user.Found());
            EXPECT_NE(user.Text().find(L"无法打开图纸。"), std::wstring::npos) << Utf8(user.Text());
            EXPECT_NE(user.Text().find(L"无法读取或写入该文件。"), std::wstring::npos);
        }
        // The drawing shown before is still the current one.
        EXPECT_NE(Send(editor, kList).answer.find(L"current=\"true\""), std::wstring::npos);
        // A host that says so gets no box (a box would be closed after 3 s and noted).
        SetEnvironmentVariableW(L"CADCONTROL_NO_MESSAGE_BOX", L"1");
        {
            BoxReader user(L"VelmoraCAD 图纸", 3000);
            EXPECT_EQ(Send(editor, Format(kLoadFormat, corrupt).c_str()).hr, kBadFile);
            // Here Found waits the whole three seconds, because only a search that ran to its end
            // shows that no box came up.
            EXPECT_FALSE(user.Found());
        }
        host.Close();
    }
    editor->Release();
    // A null value removes the variable, so it ends up unset if it was unset before.
    SetEnvironmentVariableW(L"CADCONTROL_NO_MESSAGE_BOX", hadQuiet ? saved : nullptr);
}
