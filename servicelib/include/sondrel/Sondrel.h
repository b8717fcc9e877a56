#pragma once
// The service library's public interface: web-service requests answered by window
// messages, the signed-in user, version texts, skinned message boxes, the download and
// sign-in windows, text and file helpers.
//
// Threads: every function is called on the UI thread. Requests return at once; the
// network work runs on the library's own worker threads and the reply is posted to the
// window and message the request named.

#include <windows.h>

#include <functional>
#include <string>

#include <json/value.h>

#include <duilib/UIlib.h>

#ifdef SONDREL_EXPORTS
#define SONDREL_API __declspec(dllexport)
#else
#define SONDREL_API __declspec(dllimport)
#endif

// Messages whose numbers the library fixes.
constexpr UINT UM_PACKAGE_PULLED =
    WM_USER + 107;  // 1131: wParam heap char* path (receiver frees with delete[]), lParam tag
constexpr UINT UM_DOWNLOAD_RESULT = WM_USER + 115;  // 1139: to the download window, wParam result code 0..3

enum UPDATE_PATTERN {
    UPDATE_PATTERN_USER = 0,  // asked for by the user: failures are shown
    UPDATE_PATTERN_AUTO = 1,  // automatic check: failures stay silent
};

enum GetWXUserInfoMode {
    WXUSERINFO_MODE_DEFAULT = 0,
};

enum BUTTON_TYPE {
    BUTTON_TYPE_CONFIRM_CANCEL = 0,
    BUTTON_TYPE_ONE = 1,
};

class SONDREL_API HttpAction {
  public:
    static HttpAction* GetInstance();

    // Each request posts `msg` to `hwnd` when done: wParam is a reply record owned by
    // the library until ParseResponse frees it; lParam is 0 (for GetNewestVersion: the
    // pattern).
    void GetConfig(HWND hwnd, UINT msg);
    void GetNewSoftwareList(HWND hwnd, UINT msg);
    void GetNewestVersion(HWND hwnd, UINT msg, UPDATE_PATTERN pattern);
    void GetWxUserInfo(HWND hwnd, UINT msg, const std::string& unionid, GetWXUserInfoMode mode);
    // Downloads `url` into the library's private folder as `fileName` (a bare name) and
    // posts UM_PACKAGE_PULLED with the local path (heap, new[]; the receiver deletes it
    // with delete[]) and lParam = tag. A failed download posts nothing.
    void PullPackage(HWND hwnd, int tag, const std::string& url, const std::string& fileName,
                     const std::string& extra);

    // Reads the reply record in wParam (and frees it, exactly once; a null wParam gives
    // false). True: `value` holds the reply's JSON object. False: the transport failed,
    // the status was an HTTP error, the body was no JSON object, or "code" was not 0;
    // `error` then holds a text for the user and `value` the reply's "msg" when it had one.
    // Never throws.
    static bool ParseResponse(Json::Value& value, WPARAM wParam, UINT msg, HWND hwnd, std::wstring& error);

    // Cancels the requests still running and drops the queued ones without waiting for
    // their replies (a cancelled call gets 100 ms to return); a request that ends later
    // posts nothing. Call it once after the message loop.
    void Shutdown();

  private:
    HttpAction();
};

class SONDREL_API User {
  public:
    static User* GetInstance();
    std::wstring Unionid() const;  // empty: nobody is signed in
    std::wstring Nickname() const;
    std::wstring HeadImgurl() const;
    void RecordUser(const std::wstring& nickname, const std::wstring& unionid,
                    const std::wstring& headImgurl);
    void ClearUser();

  private:
    User();
};

class SONDREL_API VersionInfo {
  public:
    static VersionInfo* GetInstance();
    // ProductName of the program's version resource (the language of its first
    // translation); empty when there is none.
    std::wstring ProductName() const;
    // The program's file version "a.b.c.d" from its version resource ("0.0.0.0" when
    // there is none): the version the web service is told.
    std::string FileVersion() const;

  private:
    VersionInfo();
};

// Skinned modal boxes. Result 1: confirmed; 0: cancelled or closed.
class SONDREL_API MessageWnd {
  public:
    static int MsgBox(HWND owner, const std::wstring& text, const std::wstring& caption, BUTTON_TYPE type);
    static int UpdateInfoBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                             BUTTON_TYPE type);
};

namespace UniversialConst {
SONDREL_API extern const wchar_t* const MSG_PROMPT;  // caption of prompts
}

// Text conversions. The object begins with its narrow text (`text`), read directly.
class SONDREL_API Utf8 {
  public:
    std::string text;  // must stay the first member

    Utf8();
    // `flag` true: a reply text (invalid UTF-8 becomes U+FFFD); false: a list text
    // (invalid UTF-8 bytes are read in the ANSI code page).
    Utf8(const std::string& utf8, bool flag);
    std::wstring Utf8ToUtf16() const;
    const char* c_str() const { return text.c_str(); }

    static Utf8 Utf16ToUtf8(const std::wstring& wide);
    static std::string Utf16ToAnsi(const std::wstring& wide);
    static std::wstring AnsiToUtf16(const std::string& ansi);

  private:
    bool m_reply;
};

namespace File {
// Hands a path or an http/https address to the shell's default action. Other schemes
// are refused (null result).
SONDREL_API HINSTANCE OpenFileBySystem(const std::wstring& pathOrUrl, const std::wstring& args);
SONDREL_API bool Exist(const std::wstring& path);             // an existing file (not a folder)
SONDREL_API std::wstring Basename(const std::wstring& path);  // name part without extension
}  // namespace File

// Opens a recommended application: starts it when it is installed (found by its
// registry key), otherwise opens its web address (http/https only).
SONDREL_API void OpenRcmdApp(const std::wstring& regkey, const std::wstring& url, const std::wstring& extra);

// Addresses from the settings file beside the program (overridable by environment).
namespace Settings {
SONDREL_API std::wstring ServiceUrl();    // base address of the web service
SONDREL_API std::wstring OfficialSite();  // web site address without scheme
SONDREL_API std::wstring QqChatHost();    // host of the QQ web chat
}  // namespace Settings

// Shared with the download callbacks; `abort` set to 1 stops the download.
struct DownloadData {
    char abort;
};

namespace Windows {

enum WINDOW {
    WINDOW_MODAL = 0,
};

// Completion: called once on the UI thread when the file is complete, with the download
// window and the file's local path (heap, new[]; the callee deletes it with delete[]).
using DownloadCompleteFn = std::function<void(HWND downloadWnd, char* path)>;
// Close request: called on the UI thread when the user tries to close the window while
// the download runs.
using DownloadCloseFn = std::function<void(HWND downloadWnd, DownloadData* data)>;

// Downloads one file with a progress bar into a new private folder under the user's
// local application data. Closes on UM_DOWNLOAD_RESULT with the code as modal result;
// a failed download is shown in the window and ends with code 0. Deletes itself when
// its window ends.
class SONDREL_API DownloadWnd : public DuiLib::WindowImplBase {
  public:
    DownloadWnd(const std::string& url, const std::string& fileName, WINDOW kind);
    ~DownloadWnd() override;
    void SetDownloadInfo(const std::wstring& heading, DownloadCompleteFn complete,
                         DownloadCloseFn closeRequest);
    // Before the window is created: the file must have exactly `bytes` bytes. A body that
    // announces or brings more is stopped as soon as that is known, one that ends short
    // fails, and the partial file is deleted. Without it a download may have up to 1 GiB.
    void SetExpectedSize(uint64_t bytes);
    // Shows `text` in the status line of the download window `downloadWnd` (on its
    // thread, e.g. from the completion callback while the file is being checked).
    static void ShowStatus(HWND downloadWnd, const std::wstring& text);

    const wchar_t* GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void InitWindow() override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  private:
    struct Impl;
    Impl* m_impl;
};

}  // namespace Windows

// The sign-in window. Modal result 1 when the user signed in (User::Unionid then holds
// the new union id), 0 when it was closed without. Deletes itself when its window ends.
class SONDREL_API WxLogin : public DuiLib::WindowImplBase {
  public:
    explicit WxLogin(GetWXUserInfoMode mode);
    ~WxLogin() override;

    const wchar_t* GetWindowClassName() const override;
    DuiLib::CDuiString GetSkinFile() override;
    void InitWindow() override;
    void OnFinalMessage(HWND hwnd) override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

  private:
    struct Impl;
    Impl* m_impl;
};
