// The PDF export from the overlay: the current drawing's file, the shell's save
// dialog, the export command.

#include "BannerWnd.h"

#include <shobjidl.h>

#include <sondrel/Sondrel.h>
#include <velmora/win/Owned.h>
#include <velmora/win/SystemLibrary.h>

#include "CadChannel.h"
#include "CurrentDrawing.h"

using velmora::win::ComPtr;
using velmora::win::UniqueCoTaskMem;

std::wstring CBannerWnd::FindCurrentDrawing(CXmlNode* node) {
    const std::u16string found = ::FindCurrentDrawing(node);
    return std::wstring(found.begin(), found.end());
}

std::wstring CBannerWnd::ShowSavePdfDialog(const std::wstring& drawingPath) {
    ComPtr<IFileSaveDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_ALL, IID_IFileSaveDialog,
                                  dialog.put_void()))) {
        return std::wstring();
    }
    const COMDLG_FILTERSPEC types[] = {
        {L"pdf文件", L"*.pdf"},
        {L"所有文件", L"*.*"},
    };
    dialog->SetFileTypes(2, types);
    dialog->SetTitle(L"另存为pdf");
    dialog->SetOkButtonLabel(L"确定");
    // Both buttons in the editor's language (the system's Cancel would speak the system's).
    ComPtr<IFileDialog2> dialog2;
    if (SUCCEEDED(dialog->QueryInterface(IID_IFileDialog2, dialog2.put_void())) && dialog2)
        dialog2->SetCancelButtonLabel(L"取消");
    // The dialog opens in the drawing's folder.
    const size_t slash = drawingPath.find_last_of(L"\\/");
    // shell32.dll is delay-loaded (the start does not map it): without it, no folder.
    if (slash != std::wstring::npos && slash > 0 &&
        velmora::win::SystemLibraryHas(L"shell32.dll", {"SHCreateItemFromParsingName"})) {
        const std::wstring dir = drawingPath.substr(0, drawingPath[slash - 1] == L':' ? slash + 1 : slash);
        ComPtr<IShellItem> folder;
        if (SUCCEEDED(::SHCreateItemFromParsingName(dir.c_str(), nullptr, IID_IShellItem, folder.put_void())))
            dialog->SetFolder(folder.get());
    }
    const std::wstring proposed = File::Basename(drawingPath) + L".pdf";
    dialog->SetFileName(proposed.c_str());
    dialog->SetDefaultExtension(L"pdf");

    std::wstring chosen;
    if (FAILED(dialog->Show(m_hWnd))) return chosen;  // cancelled or failed
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.put())) || item.get() == nullptr) return chosen;
    UniqueCoTaskMem<wchar_t> path;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, path.put())) && path) chosen = path.get();
    return chosen;
}

void CBannerWnd::ExportCurrentDrawing() {
    const std::wstring path = CurrentDrawingPath();
    if (!File::Exist(path)) return;  // a drawing never saved: no dialog, nothing sent
    const std::wstring pdfPath = ShowSavePdfDialog(path);
    // After a cancel or a failed dialog there is nothing to export to.
    if (pdfPath.empty()) return;
    ExportPdf(pdfPath);
}
