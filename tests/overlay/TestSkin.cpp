/*
 * Builds the skin the window tests load, at run time: the layouts are string constants in the code
 * and WriteTestSkin puts each one into its own file. The folder is named after the running
 * process, and its path is the only thing the caller gets back. No write error is returned, so a
 * missing file shows up only when something tries to load it.
 */
#include "TestSkin.h"

namespace {

const char kHost[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window>
  <VerticalLayout bkcolor="#FFF3F4F6">
    <Control height="36"/>
    <Control bkcolor="#FFFFFFFF"/>
  </VerticalLayout>
</Window>
)";

// The fixed widths add up to 624 while restorebtn is hidden (two of 120, seven of 32, four of 40),
// so dragarea, which has no width, is left with 276 of the 900.
const char kCover[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="900,36" caption="0,0,0,36" bkcolor="#FF23272E">
  <HorizontalLayout bkcolor="#FF23272E">
    <Button name="userinfobtn" width="120" text="user"/>
    <Label name="apptitlelbl" width="120" text="title"/>
    <Button name="newbtn" width="32" text="N"/>
    <Button name="openbtn" width="32" text="O"/>
    <Button name="savebtn" width="32" text="S"/>
    <Button name="savepdfbtn" width="32" text="P"/>
    <Button name="printbtn" width="32" text="R"/>
    <Button name="undobtn" width="32" text="U"/>
    <Button name="redobtn" width="32" text="D"/>
    <Control name="dragarea"/>
    <Button name="morebtn" width="40" text="..."/>
    <Button name="minbtn" width="40" text="_"/>
    <Button name="max1btn" width="40" text="[]"/>
    <Button name="restorebtn" width="40" text="=" visible="false"/>
    <Button name="closebtn" width="40" text="X"/>
  </HorizontalLayout>
</Window>
)";

const char kUserMenu[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="160,80">
  <Menu name="menu" bkcolor="#FFFFFFFF">
    <Label name="nicknamelbl" height="36" text=""/>
    <MenuElement name="exitme" height="36"><Label text="exit"/></MenuElement>
  </Menu>
</Window>
)";

// Three entries of 36 fill the window height of 108 exactly; adding an entry means raising the
// height too.
const char kMoreMenu[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Window size="160,108">
  <Menu name="menu" bkcolor="#FFFFFFFF">
    <MenuElement name="updateme" height="36"><Label text="update"/></MenuElement>
    <MenuElement name="qqme" height="36"><Label text="qq"/></MenuElement>
    <MenuElement name="siteme" height="36"><Label text="site"/></MenuElement>
  </Menu>
</Window>
)";

// CREATE_ALWAYS empties a file left by an earlier call, so shorter text never keeps an old tail.
// The length comes from strlen, so the terminating zero stays out of the XML.
void WriteFile(const std::wstring& path, const char* text) {
    HANDLE h =
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, text, static_cast<DWORD>(strlen(text)), &written, nullptr);
    ::CloseHandle(h);
}

}  // namespace

std::wstring WriteTestSkin() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW returns a path ending in a backslash, so the name is appended directly. The
    // process id keeps test processes running side by side out of each other's files; a second
    // call in one process reuses the folder and rewrites its files.
    std::wstring dir =
        std::wstring(temp) + L"overlay_test_skin_" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    WriteFile(dir + L"host.xml", kHost);
    WriteFile(dir + L"cover.xml", kCover);
    WriteFile(dir + L"Menu.xml", kUserMenu);
    WriteFile(dir + L"More.xml", kMoreMenu);
    return dir;
}
