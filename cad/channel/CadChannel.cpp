/*
 * Turns editor requests into command texts, passes each one as a BSTR to the attached control's
 * ProcessXML and hands the answer back as a wide string. Table commands enter through
 * SendCadCommand and built ones through SendCadText, where both paths meet; a failed call is
 * reported on standard output and answered with "error". The functions share g_pCadEditor, so an
 * attach function has to run before any command can succeed.
 */
#include "CadChannel.h"

#include <comdef.h>
#include <oleauto.h>

#include "CadCommands.h"
#include "LoadCommand.h"

#include <cadcontrol/ICadEditor.h>
#include <velmora/win/Owned.h>

#include "CurrentDrawing.h"
#include "DrawingsList.h"
#include "Diagnostics.h"
#include "ExportCommand.h"
#include "Utf.h"
#include "XmlDocument.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide text is UTF-16 on this target");

ICadEditor* g_pCadEditor = nullptr;
wchar_t g_szExportCmd[CAD_EXPORT_CMD_UNITS] = {};

namespace {

const char16_t* AsU16(const wchar_t* text) { return reinterpret_cast<const char16_t*>(text); }

// The length comes from the BSTR itself, so zeros inside the text survive; a null BSTR counts as
// empty text.
std::u16string BstrText(BSTR text) {
    if (!text) return std::u16string();
    return std::u16string(AsU16(text), SysStringLen(text));
}

using velmora::win::ComPtr;
using velmora::win::UniqueBstr;

// The error object the control set for the failed call, when it says it sets one.
ComPtr<IErrorInfo> TakeErrorInfo(IUnknown* object) {
    ComPtr<ISupportErrorInfo> support;
    ComPtr<IErrorInfo> info;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, support.put_void())) || !support) return info;
    // GetErrorInfo hands over whatever error object the thread holds, so it is asked only when the
    // control vouches for this interface; otherwise an older, unrelated error could be reported.
    if (support->InterfaceSupportsErrorInfo(IID_ICadEditor) == S_OK) {
        if (GetErrorInfo(0, info.put()) != S_OK) info.reset();
    }
    return info;
}

void PrintComErrorReport(HRESULT hr, IErrorInfo* info) {
    // The report's error object shares the reference (fAddRef true): `info` stays the caller's.
    _com_error error(hr, info, true);
    // The message belongs to `error`, so it must be copied before that object goes out of scope.
    const wchar_t* message = error.ErrorMessage();
    std::u16string description, source;
    if (info) {
        UniqueBstr text;
        if (SUCCEEDED(info->GetDescription(text.put()))) description = BstrText(text.get());
        if (SUCCEEDED(info->GetSource(text.put()))) source = BstrText(text.get());
    }
    std::string report = FormatComErrorReport(static_cast<std::uint32_t>(hr),
                                              message ? std::u16string(AsU16(message)) : std::u16string(),
                                              description, source);
    diag::ToStdout(report);
}

}  // namespace

const wchar_t* CadCommandText(int index) {
    // The table holds null at this index. Until a first export is formatted the buffer is all
    // zeros, so the result is an empty string, not null.
    if (index == kCadExportCommandIndex) return g_szExportCmd;
    return reinterpret_cast<const wchar_t*>(CadConstantCommandText(index));
}

void AttachCadControlObject(IUnknown* control) {
    ReleaseCadControl();
    if (control) control->QueryInterface(IID_ICadEditor, reinterpret_cast<void**>(&g_pCadEditor));
}

void AttachCadControl(DuiLib::CActiveXUI* container) {
    ReleaseCadControl();
    if (container) container->GetControl(IID_ICadEditor, reinterpret_cast<LPVOID*>(&g_pCadEditor));
}

void ReleaseCadControl() {
    if (g_pCadEditor) {
        ICadEditor* editor = g_pCadEditor;
        // The global is cleared before Release, so code that runs during the release finds an
        // empty channel, and a second call does nothing.
        g_pCadEditor = nullptr;
        editor->Release();
    }
}

std::wstring SendCadCommand(int index) { return SendCadText(CadCommandText(index)); }

std::wstring SendCadText(const wchar_t* text) {
    const UniqueBstr command(text ? SysAllocString(text) : nullptr);  // null: an empty command

    // Stays in place when no interface is attached, so the report then shows 80004003.
    HRESULT hr = E_POINTER;
    ComPtr<IErrorInfo> info;
    if (g_pCadEditor) {
        UniqueBstr answer;  // a failing call should leave none; freed if it did
        hr = g_pCadEditor->ProcessXML(command.get(), answer.put());
        // Any success code counts, S_FALSE included; a null answer becomes an empty string, which
        // callers can tell from "error".
        if (SUCCEEDED(hr))
            return answer ? std::wstring(answer.get(), SysStringLen(answer.get())) : std::wstring();
        info = TakeErrorInfo(g_pCadEditor);
    }
    PrintComErrorReport(hr, info.get());
    return L"error";
}

std::wstring CurrentDrawingPath() {
    std::wstring answer = SendCadCommand(CMD_GET_DRAWINGS_LIST);
    std::string utf8 = WideToUtf8(answer);
    CXmlDocument document;
    document.Parse(utf8.c_str());
    std::u16string path = FindCurrentDrawing(document.root);
    return std::wstring(reinterpret_cast<const wchar_t*>(path.c_str()), path.size());
}

void CurrentDrawingNames(std::wstring& file, std::wstring& shownName) {
    file.clear();
    shownName.clear();
    for (const ListedDrawing& d : ReadDrawingsListText(WideToUtf8(SendCadCommand(CMD_GET_DRAWINGS_LIST)))) {
        // At most one entry is marked current, so the loop needs no break.
        if (!d.current) continue;
        file.assign(d.file.begin(), d.file.end());
        shownName.assign(d.name.begin(), d.name.end());
    }
}

std::wstring LoadDrawing(const std::wstring& path) {
    const std::u16string command = BuildLoadCommand(AsU16(path.c_str()));
    if (command.empty()) return std::wstring();
    return SendCadText(reinterpret_cast<const wchar_t*>(command.c_str()));
}

std::wstring MakeDrawingCurrent(std::size_t index) {
    const std::u16string command = BuildSetCurrentCommand(index);
    return SendCadText(reinterpret_cast<const wchar_t*>(command.c_str()));
}

std::wstring ExportPdf(const std::wstring& pdfPath) {
    // On refusal nothing may be sent: the buffer can still hold the previous export's command,
    // which would run again.
    if (!FormatExportCommand(reinterpret_cast<char16_t*>(g_szExportCmd), CAD_EXPORT_CMD_UNITS,
                             AsU16(pdfPath.c_str())))
        return std::wstring();
    return SendCadCommand(CMD_EXPORT_PDF);
}
