// Skinned modal boxes ("msgbox.xml", "updateinfo.xml"): caption, text, a confirming and
// a cancelling button. Enter confirms, Esc cancels. When the skin cannot be loaded the
// system's own message box asks instead, so a question is never lost.
#include "Internal.h"
#include "sondrel/Sondrel.h"

namespace {

using namespace DuiLib;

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
    }

    void Notify(TNotifyUI& msg) override {
        if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) return;
        const CDuiString name = msg.pSender->GetName();
        if (name == L"okbtn") {
            Close(1);
        } else if (name == L"cancelbtn" || name == L"closebtn") {
            Close(0);
        }
    }

    LRESULT ResponseDefaultKeyEvent(WPARAM key) override {
        if (key == VK_RETURN) {
            Close(1);
            return TRUE;
        }
        if (key == VK_ESCAPE) {
            Close(0);
            return TRUE;
        }
        return FALSE;
    }

private:
    const wchar_t* m_skin;
    std::wstring m_text, m_caption;
    BUTTON_TYPE m_type;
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
        if (h) DestroyWindow(h);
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
