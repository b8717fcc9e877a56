// Shows layouts of the embedded skin for a look or a screenshot:
//   skin_preview LAYOUT X Y [--set NAME TEXT ...] [LAYOUT X Y ...] [--menu LAYOUT X Y]
//                [--seconds N]
// Each layout opens as a borderless popup at X,Y with the layout's own size; --set gives
// a control of the window opened last a text (a sample message, say); a menu layout
// opens as the toolkit's pop-up menu at X,Y. The program ends after N seconds (default 5).
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "SkinHost.h"

namespace {

constexpr UINT_PTR kQuitTimer = 1;

void CALLBACK QuitTimer(HWND, UINT, UINT_PTR, DWORD) { ::PostQuitMessage(0); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (!skin_test::UseEmbeddedSkin()) return 3;
    std::vector<std::unique_ptr<skin_test::LayoutWindow>> windows;
    std::unique_ptr<DuiLib::CMenuWnd> menu;
    int seconds = 5;
    for (int i = 1; i < argc; ++i) {
        std::wstring arg = argv[i];
        if (arg == L"--seconds" && i + 1 < argc) {
            seconds = _wtoi(argv[++i]);
        } else if (arg == L"--set" && i + 2 < argc && !windows.empty()) {
            DuiLib::CControlUI* control = windows.back()->GetPaintManager().FindControl(argv[i + 1]);
            if (!control) return 5;
            control->SetText(argv[i + 2]);
            i += 2;
        } else if (arg == L"--menu" && i + 3 < argc && !windows.empty()) {
            POINT at{_wtoi(argv[i + 2]), _wtoi(argv[i + 3])};
            menu = std::make_unique<DuiLib::CMenuWnd>();
            menu->Init(nullptr, argv[i + 1], at, &windows.front()->GetPaintManager(), nullptr,
                       DuiLib::eMenuAlignment_Left | DuiLib::eMenuAlignment_Top);
            i += 3;
        } else if (i + 2 < argc) {
            auto window = std::make_unique<skin_test::LayoutWindow>(arg);
            HWND hwnd = window->Create(nullptr, arg.c_str(), WS_POPUP | WS_VISIBLE, 0, _wtoi(argv[i + 1]),
                                       _wtoi(argv[i + 2]), 0, 0);
            if (!hwnd || !window->IsSkinLoaded()) return 4;
            SIZE size = window->GetPaintManager().GetInitSize();
            ::SetWindowPos(hwnd, nullptr, _wtoi(argv[i + 1]), _wtoi(argv[i + 2]), size.cx, size.cy,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            windows.push_back(std::move(window));
            i += 2;
        } else {
            return 2;
        }
    }
    ::SetTimer(nullptr, kQuitTimer, static_cast<UINT>(seconds) * 1000u, QuitTimer);
    DuiLib::CPaintManagerUI::MessageLoop();
    menu.reset();
    for (auto& window : windows)
        if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
    return 0;
}
