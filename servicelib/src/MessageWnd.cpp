// Skinned modal boxes ("msgbox.xml", "updateinfo.xml"): caption, text, a confirming and
// a cancelling button. The confirming one is the default: Enter or Space press the
// button that has the focus (at first the default), Tab and Shift+Tab move the focus
// between the buttons, Esc cancels. Ctrl+C or Ctrl+Insert (and WM_COPY)
// put the box's content on the clipboard as the system's message box does, so that a
// user can paste what a box said into a report. When the skin cannot be loaded the
// system's own message box asks instead, so a question is never lost.
#include "BoxText.h"
#include "ButtonKeys.h"
#include "Internal.h"
#include "sondrel/Sondrel.h"

namespace {

using namespace DuiLib;

static_assert(VK_INSERT == 0x2D, "BoxText's copy key");

bool PutOnClipboard(HWND owner, const std::wstring& text) {
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    velmora::win::UniqueHGlobal mem(GlobalAlloc(GMEM_MOVEABLE, bytes));
    if (!mem) return false;
    void* p = GlobalLock(mem.get());
    if (!p) return false;
    memcpy(p, text.c_str(), bytes);
    GlobalUnlock(mem.get());
    // Another program may hold the clipboard for a moment.
    bool open = false;
    for (int i = 0; i < 10 && !(open = OpenClipboard(owner) != FALSE); ++i) Sleep(20);
    if (!open) return false;
    EmptyClipboard();
    const bool ok = SetClipboardData(CF_UNICODETEXT, mem.get()) != nullptr;
    CloseClipboard();
    if (ok) mem.release();  // the clipboard owns it once it was taken
    return ok;
}

class BoxWnd : public WindowImplBase {
  public:
    BoxWnd(const wchar_t* skin, const std::wstring& text, const std::wstring& caption, BUTTON_TYPE type)
        : m_skin(skin), m_text(text), m_caption(caption), m_type(type) {}

    const wchar_t* GetWindowClassName() const override { return L"SondrelMessageBox"; }
    CDuiString GetSkinFile() override { return m_skin; }

    void InitWindow() override {
        if (CControlUI* c = m_pm.FindControl(L"captionlbl")) c->SetText(m_caption.c_str());
        if (CControlUI* t = m_pm.FindControl(L"textlbl")) t->SetText(m_text.c_str());
        if (m_type == BUTTON_TYPE_ONE) {
            if (CControlUI* cancel = m_pm.FindControl(L"cancelbtn")) cancel->SetVisible(false);
        }
        std::vector<std::wstring> buttons;
        for (const wchar_t* name : {L"okbtn", L"cancelbtn"}) {
            if (CControlUI* b = m_pm.FindControl(name); b && b->IsVisible()) buttons.push_back(name);
        }
        m_focus = sondrel::keys::ButtonFocus(std::move(buttons));
    }

    void Press(const std::wstring& button) { Close(button == L"okbtn" ? 1 : 0); }

    void Notify(TNotifyUI& msg) override {
        if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
        const CDuiString name = msg.pSender->GetName();
        if (name == L"okbtn") {
            Close(1);
        } else if (name == L"cancelbtn" || name == L"closebtn") {
            Close(0);
        }
    }

    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
        const bool copyKey = uMsg == WM_KEYDOWN &&
                             sondrel::box::IsCopyKey(static_cast<unsigned>(wParam),
                                                     GetKeyState(VK_CONTROL) < 0, GetKeyState(VK_MENU) < 0);
        if (copyKey || uMsg == WM_COPY) {
            PutOnClipboard(m_hWnd, ClipboardText());
            bHandled = TRUE;
            return 0;
        }
        if (uMsg == WM_KEYDOWN && (wParam == VK_TAB || wParam == VK_SPACE)) {
            const sondrel::keys::KeyResult r = sondrel::HandleButtonKey(m_pm, m_focus, wParam);
            if (r.kind == sondrel::keys::KeyResult::Press) Press(r.button);
            bHandled = TRUE;
            return 0;
        }
        return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }

    std::wstring ClipboardText() {
        std::vector<std::wstring> buttons;
        for (const wchar_t* name : {L"okbtn", L"cancelbtn"}) {
            CControlUI* b = m_pm.FindControl(name);
            if (b && b->IsVisible()) buttons.push_back(b->GetText().GetData());
        }
        return sondrel::box::ClipboardText(m_caption, m_text, buttons);
    }

    LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
        const sondrel::keys::KeyResult r = sondrel::HandleButtonKey(m_pm, m_focus, key);
        switch (r.kind) {
            case sondrel::keys::KeyResult::Press:
                Press(r.button);
                return TRUE;
            case sondrel::keys::KeyResult::Cancel:
                Close(0);
                return TRUE;
            default:
                return FALSE;
        }
    }

  private:
    const wchar_t* m_skin;
    std::wstring m_text, m_caption;
    BUTTON_TYPE m_type;
    sondrel::keys::ButtonFocus m_focus;
};

int ShowBox(const wchar_t* skin, HWND owner, const std::wstring& text, const std::wstring& caption,
            BUTTON_TYPE type) {
    try {
        BoxWnd box(skin, text, caption, type);
        HWND h = box.Create(owner, caption.c_str(), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                            owner ? WS_EX_TOOLWINDOW : 0);
        if (h && box.IsSkinLoaded()) {
            box.CenterWindow();
            return box.ShowModal() == 1 ? 1 : 0;
        }
        { velmora::win::UniqueWindow unusable(h); }  // gone before the system box shows
        sondrel::DebugLine(std::wstring(L"message box: skin file missing, using the system box: ") + skin);
        const UINT flags = (type == BUTTON_TYPE_ONE ? MB_OK : MB_OKCANCEL) | MB_ICONINFORMATION;
        return MessageBoxW(owner, text.c_str(), caption.c_str(), flags) == IDOK ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

}  // namespace

int MessageWnd::MsgBox(HWND owner, const std::wstring& text, const std::wstring& caption, BUTTON_TYPE type) {
    return ShowBox(L"msgbox.xml", owner, text, caption, type);
}

int MessageWnd::UpdateInfoBox(HWND owner, const std::wstring& text, const std::wstring& caption,
                              BUTTON_TYPE type) {
    return ShowBox(L"updateinfo.xml", owner, text, caption, type);
}
