// The PDF export from the overlay: the current drawing's file, the shell's save
// dialog, the export command.

#include "BannerWnd.h"

#include <shobjidl.h>

#include <sondrel/Sondrel.h>

#include "CadChannel.h"
#include "CurrentDrawing.h"

namespace {

// Releases a COM interface when the scope ends.
template <typename T>
class ComPtr {
  public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ~ComPtr() {
        if (m_p != nullptr) m_p->Release();
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** put() {
        if (m_p != nullptr) {
            m_p->Release();
            m_p = nullptr;
        }
        return &m_p;
    }

  private:
    T* m_p = nullptr;
};

}  // namespace

std::wstring CBannerWnd::FindCurrentDrawing(CXmlNode* node) {
    const std::u16string found = ::FindCurrentDrawing(node);
    return std::wstring(found.begin(), found.end());
}

std::wstring CBannerWnd::ShowSavePdfDialog(const std::wstring& drawingPath) {
    ComPtr<IFileSaveDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_ALL, IID_IFileSaveDialog,
                                  reinterpret_cast<void**>(dialog.put())))) {
        return std::wstring();
    }
    const COMDLG_FILTERSPEC types[] = {
        {L"pdf文件", L"*.pdf"},
        {L"All files", L"*.*"},
    };
    dialog->SetFileTypes(2, types);
    dialog->SetTitle(L"另存为pdf");
    dialog->SetOkButtonLabel(L"确定");
    const std::wstring proposed = File::Basename(drawingPath) + L".pdf";
    dialog->SetFileName(proposed.c_str());
    dialog->SetDefaultExtension(L"pdf");

    std::wstring chosen;
    if (FAILED(dialog->Show(m_hWnd))) return chosen;  // cancelled or failed
    ComPtr<IShellItem> item;
    if (FAILED(dialog->GetResult(item.put())) || item.get() == nullptr) return chosen;
    PWSTR path = nullptr;
    if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path != nullptr) {
        chosen = path;
        ::CoTaskMemFree(path);
    }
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
