#pragma once
#include <memory>

#include "UIControl.h"

namespace DuiLib {

class CPaintManagerUI;
struct PaintManagerData;

// A notification from a control to the window's notifiers.
struct TNotifyUI {
    CDuiString sType;  // DUI_MSGTYPE_CLICK, ...
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse = {0, 0};
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class INotifyUI {
  public:
    virtual void Notify(TNotifyUI& msg) = 0;

  protected:
    ~INotifyUI() = default;
};

class IMessageFilterUI {
  public:
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;

  protected:
    ~IMessageFilterUI() = default;
};

// Layout builder hook: a window may create controls of classes the toolkit does not know.
class IDialogBuilderCallback {
  public:
    virtual CControlUI* CreateControl(const wchar_t* className) = 0;

  protected:
    ~IDialogBuilderCallback() = default;
};

// Text look-up hook for layouts that name texts by id.
class IQueryControlText {
  public:
    virtual const wchar_t* QueryControlText(const wchar_t* id, const wchar_t* type) = 0;

  protected:
    ~IQueryControlText() = default;
};

// The record of a chosen menu item (see WM_MENUCLICK); allocated by the toolkit.
struct MenuCmd {
    wchar_t szName[256];  // the item's control name, zero-terminated
    wchar_t szUserData[1024];
    wchar_t szText[1024];
    BOOL bChecked;
};

// Bounds on a decoded image; a larger one is refused (logged, drawn as nothing) before
// memory is taken for it.
struct ImageLimits {
    UINT maxSide;    // width and height, in pixels
    UINT maxPixels;  // width * height
    UINT maxBytes;   // memory for decoding it
};

// The image description of a file (a skin name or a path), any quote in it escaped:
// `file='C:\Users\O''Brien\head.png'`, followed by ` dest='…'` when dest is given.
// Build descriptions of paths with this, never by pasting the path between quotes.
UILIB_API CDuiString ImageFileDescription(const wchar_t* file, const wchar_t* dest = nullptr);

// One per window: the control tree, painting, mouse routing, notifications.
// The static part holds the process-wide resource settings.
class UILIB_API CPaintManagerUI {
  public:
    CPaintManagerUI();
    ~CPaintManagerUI();  // deletes the control tree

    // Process-wide resources.
    static void SetInstance(HINSTANCE instance);
    static HINSTANCE GetInstance();
    static CDuiString GetInstancePath();  // folder of the program, ending in a backslash
    static void SetResourcePath(const wchar_t* path);
    static CDuiString GetResourcePath();
    static void SetResourceType(int type);  // UILIB_RESOURCETYPE
    static int GetResourceType();
    static HINSTANCE GetResourceDll();  // the module whose resources hold the skin
    // Archive bytes stay owned by the caller and must outlive every window; the password
    // is copied. Fails (false) on a corrupt archive; a wrong password shows when an
    // entry is read.
    static bool SetResourceZip(LPVOID data, unsigned int size, const wchar_t* password = nullptr);
    static bool IsResourceZipSet();
    // Reads one skin file (from the archive or from the resource path, as set);
    // false when it is missing or cannot be read.
    static bool LoadSkinFile(const wchar_t* name, std::string& bytes);
    // The message loop of the UI thread; returns after WM_QUIT with its exit value.
    static int MessageLoop();
    static bool TranslateMessage(const LPMSG msg);
    // Frees a record the toolkit handed out (MenuCmd of WM_MENUCLICK). Null is ignored.
    static void DeletePtr(void* ptr);
    // Bounds on images of the skin, and on image files outside it (given by an absolute
    // path: pictures downloaded for the user). The second is much lower by default
    // (2048 a side, 4 million pixels); an image already drawn keeps its bitmap until its
    // file changes.
    static void SetImageLimits(bool outsideSkin, const ImageLimits& limits);
    static ImageLimits GetImageLimits(bool outsideSkin);

    // Per window.
    void Init(HWND hwnd, const wchar_t* name = nullptr);
    HWND GetPaintWindow() const;
    bool AttachDialog(CControlUI* root);  // takes ownership of the tree
    CControlUI* GetRoot() const;
    CControlUI* FindControl(const wchar_t* name) const;  // exact, case-sensitive; null if none
    CControlUI* FindControl(POINT pt) const;
    bool AddNotifier(INotifyUI* notifier);
    bool RemoveNotifier(INotifyUI* notifier);
    void SendNotify(CControlUI* control, const wchar_t* type, WPARAM wParam = 0, LPARAM lParam = 0);
    bool AddMessageFilter(IMessageFilterUI* filter);
    void Invalidate(const RECT& rc);
    void NeedUpdate();  // lay the tree out again at the next paint
    // The window's attributes of the layout, in the window's pixels (scaled to its DPI);
    // SetInitSize takes layout pixels (96 DPI), like the layout's size attribute.
    SIZE GetInitSize() const;  // the layout's size attribute
    void SetInitSize(int cx, int cy);
    RECT GetCaptionRect() const;  // the layout's caption attribute: the drag area
    RECT GetSizeBox() const;      // the layout's sizebox attribute: resize borders
    SIZE GetMinInfo() const;

    // DPI. Every length of a layout (sizes, padding, insets, the window's size, caption,
    // sizebox and mininfo, font sizes, image rectangles) is in pixels at 96 DPI; the
    // toolkit lays out and draws at the DPI of the monitor the window is on, read when the
    // window is bound (Init) and followed on WM_DPICHANGED. Control positions (GetPos)
    // are window pixels. At 96 DPI every value is used as it is.
    UINT GetDpi() const;         // 96 is 100 %
    int Scale(int value) const;  // value * dpi / 96, rounded to the nearest
    RECT Scale(const RECT& rc) const;
    SIZE Scale(SIZE size) const;
    void SetDpi(UINT dpi);  // lays the tree out again; fonts and images follow
    // The DPI Windows gives a window (the monitor's for a per-monitor aware program;
    // the system's where Windows cannot tell).
    static UINT GetDpiOfWindow(HWND hwnd);
    void SetDefaultFont(const wchar_t* face, int size, bool bold = false);
    HFONT GetDefaultFont() const;
    HWND GetTooltipWindow() const;

    // Handles paint, size, mouse, tooltips for the window; sets handled when it consumed the message.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result);

    // Number of failures the toolkit has logged since the process started (skin files
    // not found, images that do not decode, ...); each is also written to the debugger.
    static unsigned GetFailureCount();

  private:
    friend struct PaintManagerAccess;
    PaintManagerData* m_data;
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;
};

// Owner of a MenuCmd record: a receiver of WM_MENUCLICK adopts the record at once,
//   DuiLib::MenuCmdPtr record = DuiLib::AdoptMenuCmd(wParam);
// and it is freed (CPaintManagerUI::DeletePtr) however the handler leaves.
struct MenuCmdDeleter {
    void operator()(MenuCmd* record) const noexcept { CPaintManagerUI::DeletePtr(record); }
};
using MenuCmdPtr = std::unique_ptr<MenuCmd, MenuCmdDeleter>;
inline MenuCmdPtr AdoptMenuCmd(WPARAM wParam) noexcept {
    return MenuCmdPtr(reinterpret_cast<MenuCmd*>(wParam));
}

// Cache of images and fonts shared by all windows.
class UILIB_API CResourceManager {
  public:
    static CResourceManager* GetInstance();
    void Release();  // frees the cached resources (call once at shutdown)
  private:
    CResourceManager() = default;
};

// Builds a control tree from a layout file of the skin.
class UILIB_API CDialogBuilder {
  public:
    // Null when the file is missing or malformed.
    static CControlUI* Create(const wchar_t* skinFile, CPaintManagerUI* manager,
                              IDialogBuilderCallback* callback = nullptr);
    static CControlUI* CreateFromText(const wchar_t* layoutText, CPaintManagerUI* manager,
                                      IDialogBuilderCallback* callback = nullptr);
};

}  // namespace DuiLib
