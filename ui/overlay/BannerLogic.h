#pragma once
// The overlay toolbar's decisions that need no window: debugger line texts, the snap
// to the owner, the click and menu-item tables, the menu alignment, the texts and
// image descriptions of the avatar button, the recommended-software entries, and the
// guard that keeps one click action running at a time. No Windows header here: this
// file builds and is tested natively too.

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace banner {

// The overlay is always this high, whatever its layout says.
constexpr int kBannerHeight = 36;

// ---- Debugger lines -------------------------------------------------------------
// Each ends in "\n". wParam and lParam are the message's values as 32-bit numbers.

// "MAIN WM_MOVE wParam:<w>.xPos:<low 16 bits>.yPos:<high 16 bits>\n", all unsigned
// (an overlay at x = -8 shows 65528).
std::wstring MoveDebugLine(std::uint32_t wParam, std::uint32_t lParam);
// "Banner WM_SIZE wParam:<w>.height:<high 16 bits>.width:<low 16 bits>\n", unsigned.
std::wstring SizeDebugLine(std::uint32_t wParam, std::uint32_t lParam);
// "Banner TOGETHER wParam:<w>.height:<h>.width:<w>\n"; wParam unsigned, the overlay's
// height before the snap and the owner's width signed.
std::wstring TogetherDebugLine(std::uint32_t wParam, std::int32_t heightBefore, std::int32_t ownerWidth);

// ---- Snap --------------------------------------------------------------------------
struct Placement {
    int x;
    int y;
    int cx;
    int cy;
};
// Where the overlay goes for an owner window rectangle: the owner's top-left corner,
// the owner's width, kBannerHeight high (at 96 DPI; `height` is that height in the
// window's pixels at its DPI).
Placement SnapToOwner(int left, int top, int right, int bottom, int height = kBannerHeight);

// ---- Clicks ------------------------------------------------------------------------
enum class ClickAction {
    None,
    UserInfo,  // "userinfobtn"
    More,      // "morebtn"
    Minimize,  // "minbtn"
    Maximize,  // "max1btn"
    Restore,   // "restorebtn"
    Close,     // "closebtn"
    New,       // "newbtn"
    Open,      // "openbtn"
    Save,      // "savebtn"
    SavePdf,   // "savepdfbtn"
    Print,     // "printbtn"
    Undo,      // "undobtn"
    Redo,      // "redobtn"
    SaveAs,    // no button: the keyboard's Ctrl+Shift+S
};
// The action of a clicked control's name: the table's rows compared in order, exactly
// and case-sensitively; None for a name in no row (and for null).
ClickAction LookupClick(const wchar_t* name);

// ---- Menus -------------------------------------------------------------------------
enum class MenuItemAction {
    None,          // not a static item: look among the recommended applications
    SignOut,       // "exitme"
    CheckUpdate,   // "updateme"
    QqChat,        // "qqme"
    OfficialSite,  // "siteme"
};
// Static items in the order "exitme", "updateme", "qqme", "siteme"; exact comparison.
MenuItemAction LookupMenuItem(const wchar_t* name);

// Menu alignment for a cursor at y on a primary screen `screenHeight` high: 6 (right
// and down) when y + 256 < screenHeight, else 18 (right and up).
unsigned MenuAlignmentFor(long cursorY, long screenHeight);

// The label of a recommended entry: the constant attributes as a list; its text and
// tooltip come from the server and are set with the setters, never spliced in here.
extern const wchar_t* const kRecommendedLabelAttributes;
// The label's text: two blanks, then the entry's literal.
std::wstring RecommendedLabelText(const std::wstring& literal);

// One element of the software list as the server sent it (UTF-8, not yet converted).
struct RecommendedEntry {
    std::string regkey;
    std::string literal;
    std::string url;
    std::string tooltip;
};
// True when the more menu shows the list's entries: "code" is the integer 0.
bool SoftwareListShown(const Json::Value& reply);
// The elements of "list" in order ("list" is used only when it is an array of
// objects; a missing key of an element reads as ""). "code" is not read.
std::vector<RecommendedEntry> RecommendedEntries(const Json::Value& reply);

// ---- Avatar button -----------------------------------------------------------------
extern const wchar_t* const kSignedOutText;     // "用户未登录"
extern const wchar_t* const kSignedOutToolTip;  // "用户未登陆,点击头像开始登录"
extern const wchar_t* const kHeadNormalImage;   // "file='img/head_normal.png' dest='0,0,25,25'"
// normalimage, hotimage and pushedimage of the signed-out avatar, as an attribute list.
extern const wchar_t* const kSignedOutImageAttributes;
// hotimage and pushedimage emptied, so the head image shows in every state.
extern const wchar_t* const kHeadImageStateAttributes;

// ---- One action at a time ----------------------------------------------------------
// A click's action may run a modal loop (a message box, the save dialog, a control
// command that shows the control's own dialog) in which further clicks arrive. While
// one runs, a new click starts nothing; a close asked for meanwhile is carried out
// once the running action has returned.
class ActionGuard {
  public:
    bool Running() const { return m_depth > 0; }
    // Starts an action; false (nothing started) while another runs.
    bool TryBegin();
    // Ends the action begun by the last successful TryBegin. True when a close was
    // asked for while it ran: the caller carries it out now (the request is cleared).
    bool End();
    // A close asked for while an action runs; it is carried out by End.
    void DeferClose() { m_closePending = true; }
    bool ClosePending() const { return m_closePending; }

  private:
    int m_depth = 0;
    bool m_closePending = false;
};

}  // namespace banner
