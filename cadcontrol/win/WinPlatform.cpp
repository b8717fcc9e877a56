/*
 * Turns the editor's requests into Win32 and COM calls and hands back a result plus, on failure,
 * an error text. Strings are UTF-8 outside and UTF-16 at the system calls, with ToWide and ToUtf8
 * at the border. Both path questions run through RunFileDialog, printing goes through functions
 * loaded on first use, and the file calls word system errors with SystemMessage. While a file
 * loads, LoadProgress lets this thread's windows paint without running its message queue. Paths
 * and file contents reach the caller's variables only on success.
 */
#include "WinPlatform.h"

#include <cderr.h>
#include <commdlg.h>
#include <shobjidl.h>

#include <cstdio>

#include "SettingsRegistry.h"
#include "Utf.h"
#include "velmora/win/Owned.h"
#include "velmora/win/SystemLibrary.h"
#include "View.h"
#include "Xml.h"

// Relies on wchar_t being 16 bits on Windows: each UTF-16 unit becomes one wchar_t, so surrogate
// pairs stay pairs.
std::wstring ToWide(const std::string& utf8) {
    std::u16string u = cadctl::Utf8ToUtf16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string ToUtf8(const wchar_t* text, size_t length) {
    return cadctl::Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

std::string ToUtf8(const std::wstring& text) { return ToUtf8(text.c_str(), text.size()); }

using velmora::win::ComPtr;
using velmora::win::UniqueCoTaskMem;
using velmora::win::UniqueFile;
using velmora::win::UniqueHGlobal;
using velmora::win::UniqueHLocal;
using velmora::win::UniqueMemDc;

namespace {

// The print dialog's library, loaded when printing is asked for: as an import it brought
// the common dialogs and the spooler (three DLLs) into every start of the host. The file
// dialogs come through COM and need nothing here.
struct PrintDialogApi {
    using PrintDlgFn = BOOL(WINAPI*)(LPPRINTDLGW);
    using ErrorFn = DWORD(WINAPI*)();
    // Null when either function is missing, so Print tests this one pointer before it uses both.
    PrintDlgFn printDlg = nullptr;
    ErrorFn extendedError = nullptr;
    // Meaningful only while printDlg is null; Print puts it in its error text.
    DWORD loadError = 0;
};

// The first call loads the library and the outcome is kept, a failure too: later calls do not try
// again. The module is not freed, since the kept pointers lead into it.
const PrintDialogApi& PrintDialog() {
    static PrintDialogApi api = [] {
        PrintDialogApi a;
        HMODULE module = LoadLibraryW(L"comdlg32.dll");
        if (module) {
            a.printDlg = reinterpret_cast<PrintDialogApi::PrintDlgFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "PrintDlgW")));
            a.extendedError = reinterpret_cast<PrintDialogApi::ErrorFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "CommDlgExtendedError")));
        }
        if (!a.printDlg || !a.extendedError) {
            a.loadError = GetLastError() ? GetLastError() : ERROR_PROC_NOT_FOUND;
            a.printDlg = nullptr;
        }
        return a;
    }();
    return api;
}

std::string SystemMessage(DWORD code) {
    UniqueHLocal buf;
    // With ALLOCATE_BUFFER the system allocates the text and writes its address through the
    // pointer argument, hence the cast; the holder frees it. IGNORE_INSERTS leaves marks such as
    // %1 alone, as there are no arguments to fill them.
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<wchar_t*>(buf.put()), 0, nullptr);
    std::wstring text = n && buf ? std::wstring(static_cast<const wchar_t*>(buf.get()), n) : std::wstring();
    // System texts end in a full stop and a line break, which would split the message: "Access is
    // denied.\r\n" with code 5 becomes "Access is denied (error 5)".
    while (!text.empty() &&
           (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    std::string out = ToUtf8(text);
    if (out.empty()) out = "system error";
    return out + " (error " + std::to_string(code) + ")";
}

std::string Hex(HRESULT hr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

bool Chinese(const cadctl::Settings& s) { return cadctl::EqualsNoCase(s.language, "Chinese"); }

// Runs modally until the user is done. COM must be initialised on this thread, otherwise creating
// the dialog fails and the caller gets kFailed with the HRESULT in the text. A cancel leaves both
// path and error untouched.
cadctl::DialogResult RunFileDialog(HWND owner, bool save, const cadctl::Settings& s,
                                   const std::string& suggestion, std::string& path, std::string& error) {
    ComPtr<IFileDialog> dlg;
    HRESULT hr = CoCreateInstance(save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, IID_IFileDialog, dlg.put_void());
    if (FAILED(hr)) {
        error = "the shell's file dialog is not available (" + Hex(hr) + ")";
        return cadctl::DialogResult::kFailed;
    }
    const bool zh = Chinese(s);
    COMDLG_FILTERSPEC types[] = {{zh ? L"DXF 图纸 (*.dxf)" : L"DXF drawings (*.dxf)", L"*.dxf"},
                                 {zh ? L"所有文件" : L"All files", L"*.*"}};
    dlg->SetFileTypes(2, types);
    dlg->SetTitle(save ? (zh ? L"图纸另存为" : L"Save drawing as") : (zh ? L"打开图纸" : L"Open drawing"));
    dlg->SetDefaultExtension(L"dxf");
    if (zh) {
        // Both buttons in the control's language, not the system's.
        dlg->SetOkButtonLabel(save ? L"保存" : L"打开");
        // The Cancel label belongs to the newer IFileDialog2; where that interface is absent the
        // system's own label stays.
        ComPtr<IFileDialog2> dlg2;
        if (SUCCEEDED(dlg->QueryInterface(IID_IFileDialog2, dlg2.put_void())) && dlg2)
            dlg2->SetCancelButtonLabel(L"取消");
    }
    if (save && !suggestion.empty()) {
        // A suggestion with a folder: the dialog opens there, with the file's name.
        const std::wstring wide = ToWide(suggestion);
        const size_t slash = wide.find_last_of(L"\\/");
        // shell32.dll is delay-loaded (the start does not map it): without it, no folder.
        if (slash != std::wstring::npos &&
            velmora::win::SystemLibraryHas(L"shell32.dll", {"SHCreateItemFromParsingName"})) {
            ComPtr<IShellItem> folder;
            // A root keeps its separator, since "C:" alone means the current folder of that drive.
            // For "C:\a.dxf" the slash is at 2 and the result is "C:\"; for "C:\dwg\a.dxf" it is
            // at 6 and the result is "C:\dwg"; "\a.dxf" gives "\".
            const std::wstring dir =
                wide.substr(0, slash == 0 || wide[slash - 1] == L':' ? slash + 1 : slash);
            if (SUCCEEDED(
                    SHCreateItemFromParsingName(dir.c_str(), nullptr, IID_IShellItem, folder.put_void())))
                dlg->SetFolder(folder.get());
        }
        dlg->SetFileName(wide.substr(slash == std::wstring::npos ? 0 : slash + 1).c_str());
    }
    hr = dlg->Show(owner);
    if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return cadctl::DialogResult::kCancelled;
    if (FAILED(hr)) {
        error = "the file dialog failed (" + Hex(hr) + ")";
        return cadctl::DialogResult::kFailed;
    }
    ComPtr<IShellItem> item;
    if (FAILED(dlg->GetResult(item.put()))) {
        error = "the file dialog gave no file";
        return cadctl::DialogResult::kFailed;
    }
    UniqueCoTaskMem<wchar_t> name;
    // Virtual items, such as things in a shell namespace without a file behind them, have no such
    // path and end here.
    if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, name.put())) || !name) {
        error = "the chosen item is not a file system path";
        return cadctl::DialogResult::kFailed;
    }
    path = ToUtf8(std::wstring(name.get()));
    return cadctl::DialogResult::kOk;
}

}  // namespace

namespace {

BOOL CALLBACK PaintPending(HWND w, LPARAM) {
    // Without RDW_INVALIDATE this paints only what is already marked as needing it, so a window
    // with nothing uncovered costs little. Returning TRUE keeps the enumeration going.
    if (IsWindowVisible(w)) RedrawWindow(w, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return TRUE;
}

}  // namespace

// A long read keeps this thread from its message loop: what another window uncovered
// meanwhile is painted here (WM_PAINT sent straight to the window procedures, no
// message taken from the queue, so no command runs inside the read).
void WinPlatform::PaintThreadWindows() {
    const DWORD now = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x50 it gives
    // 96 ms, still under the interval. Zero in paintedAt_ means not painted yet, which is why a
    // tick of 0 is stored as 1.
    if (paintedAt_ != 0 && now - paintedAt_ < kPaintInterval) return;
    paintedAt_ = now ? now : 1;
    // Lets the window system mark what was uncovered (Wine takes in its exposures
    // here); input stays queued.
    MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_PAINT, 0);
    EnumThreadWindows(GetCurrentThreadId(), PaintPending, 0);
}

bool WinPlatform::LoadProgress(size_t done, size_t total) {
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HWND view = window_ ? window_() : nullptr;
    // The percentage is worked out in double because done * 100 would overflow a 32-bit size_t
    // from about 43 MB on.
    if (view && total >= (4u << 20)) ViewProgress(view, total ? static_cast<int>(done * 100.0 / total) : -1);
    PaintThreadWindows();
    return true;
}

void WinPlatform::LoadSettings(cadctl::Settings& settings) { cadctl::LoadSettingsFromRegistry(settings); }

void WinPlatform::SettingsChanged(const cadctl::Settings& settings) {
    cadctl::StoreSettingsInRegistry(settings);
}

void WinPlatform::NoticeChanged() {
    if (HWND view = window_ ? window_() : nullptr) InvalidateRect(view, nullptr, FALSE);
}

// Modal dialogs disable their owner, so it has to be the top-level window around the control, not
// the control itself. With no control window it falls back to the thread's active window, which
// may be null.
HWND WinPlatform::Owner() const {
    HWND w = window_ ? window_() : nullptr;
    if (w) {
        HWND root = GetAncestor(w, GA_ROOT);
        if (root) return root;
    }
    return GetActiveWindow();
}

cadctl::DialogResult WinPlatform::AskOpenPath(const cadctl::Settings& s, std::string& path,
                                              std::string& error) {
    return RunFileDialog(Owner(), false, s, std::string(), path, error);
}

cadctl::DialogResult WinPlatform::AskSavePath(const cadctl::Settings& s, const std::string& suggestedName,
                                              std::string& path, std::string& error) {
    return RunFileDialog(Owner(), true, s, suggestedName, path, error);
}

cadctl::DialogResult WinPlatform::Print(const cadctl::Drawing& d, const cadctl::Settings& s,
                                        std::string& error) {
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = Owner();
    // PD_USEDEVMODECOPIESANDCOLLATE leaves copies and collating to the printer driver, so the code
    // below sends its page once whatever number the user picked.
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE;
    const PrintDialogApi& api = PrintDialog();
    if (!api.printDlg) {
        error = "the print dialog is not available (error " + std::to_string(api.loadError) + ")";
        return cadctl::DialogResult::kFailed;
    }
    if (!api.printDlg(&pd)) {
        DWORD code = api.extendedError();
        // The dialog returns FALSE for a cancel as well as for an error; an extended error of 0 is
        // what marks the cancel.
        if (code == 0) return cadctl::DialogResult::kCancelled;
        error = code == PDERR_NODEFAULTPRN ? std::string("no printer is installed")
                                           : "the print dialog failed (error " + std::to_string(code) + ")";
        return cadctl::DialogResult::kFailed;
    }
    // The dialog passes ownership of both memory blocks and the device context to the caller. They
    // get their holders before the first return that follows.
    UniqueHGlobal devMode(pd.hDevMode), devNames(pd.hDevNames);
    UniqueMemDc printer(pd.hDC);
    HDC dc = printer.get();
    if (!dc) {
        error = "the printer gave no device context";
        return cadctl::DialogResult::kFailed;
    }
    const std::wstring title = ToWide(d.name);
    DOCINFOW di = {};
    di.cbSize = sizeof di;
    di.lpszDocName = title.c_str();
    bool ok = StartDocW(dc, &di) > 0;
    if (ok) {
        ok = StartPage(dc) > 0;
        if (ok) {
            // The printable area in device pixels, which the whole drawing is rendered into as a
            // single page.
            RECT page = {0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
            RenderDrawing(dc, page, &d, s, true);
            ok = EndPage(dc) > 0;
        }
        // A job that was started is either ended or, when its page failed, aborted so that no
        // partial page is printed. If StartDocW itself failed there is no job and neither call is
        // made.
        if (ok)
            ok = EndDoc(dc) > 0;
        else
            AbortDoc(dc);
    }
    if (!ok) {
        error = "printing failed";
        return cadctl::DialogResult::kFailed;
    }
    return cadctl::DialogResult::kOk;
}

bool WinPlatform::ReadFile(const std::string& path, std::string& bytes, std::string& error) {
    // Sharing for reading only: the open fails while another program has the file open for
    // writing, and none can start writing until this handle closes.
    UniqueFile f(CreateFileW(ToWide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) {
        error = SystemMessage(GetLastError());
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(f.get(), &size)) {
        error = SystemMessage(GetLastError());
        return false;
    }
    // Checked before the buffer is allocated. It also keeps the cast to size_t lossless in a
    // 32-bit process; a file of exactly 512 MiB still passes.
    if (size.QuadPart > 512LL * 1024 * 1024) {
        error = "the file is too large";
        return false;
    }
    std::string data(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < data.size()) {
        DWORD got = 0;
        if (!::ReadFile(f.get(), &data[done],
                        static_cast<DWORD>(std::min<size_t>(data.size() - done, 1 << 20)), &got, nullptr)) {
            error = SystemMessage(GetLastError());
            return false;
        }
        // End of file before the expected size: the loop stops and the resize below trims the
        // unused zeros.
        if (got == 0) break;
        done += got;
    }
    data.resize(done);
    bytes = std::move(data);
    return true;
}

bool WinPlatform::WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error) {
    const std::wstring target = ToWide(path);
    if (target.empty()) {
        error = "no file name";
        return false;
    }
    // Windows refuses to replace a read-only file; checked here too so that every
    // system (Wine included) keeps such a file.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES mostly means there is no such file yet, and the write goes on. The
    // folder text wins when both bits are set, because folders can carry the read-only bit too.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) {
        error = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder of that name exists"
                                                        : "the file is read-only";
        return false;
    }
    // The temporary file sits in the target's own folder, so the final move is a rename within one
    // volume, not a copy. CREATE_NEW refuses a name already taken, and the early return then
    // leaves that other file alone.
    const std::wstring temp = target + L".~" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L".tmp";
    UniqueFile h(
        CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        error = SystemMessage(GetLastError());
        return false;
    }
    bool ok = true;
    // Taken right where a step fails, because closing the handle and deleting the temporary file
    // can overwrite the thread's last error.
    DWORD code = 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        DWORD wrote = 0;
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1 << 20));
        // A write that reports success but no bytes counts as a failure; otherwise the loop would
        // not end.
        if (!WriteFile(h.get(), bytes.data() + done, chunk, &wrote, nullptr) || wrote == 0) {
            ok = false;
            code = GetLastError();
        }
        done += wrote;
    }
    // Data goes to disk before the rename, so that a power loss does not leave the target's name
    // on contents that were still in the cache.
    if (ok && !FlushFileBuffers(h.get())) {
        ok = false;
        code = GetLastError();
    }
    // The handle was opened without sharing, so neither the move nor the delete below could touch
    // the file while it is open.
    h.reset();
    if (ok &&
        !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        DeleteFileW(temp.c_str());
        error = SystemMessage(code);
    }
    return ok;
}

std::string WinPlatform::FullPath(const std::string& path) {
    if (path.empty()) return path;
    const std::wstring w = ToWide(path);
    // The first call returns the size with the terminator, the second the length without it: for
    // "C:\a.dxf" 9, then 8. A second result that does not fit (the current folder may change in
    // between) falls back to the path as given. The file need not exist.
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0) return path;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    return ToUtf8(full);
}
