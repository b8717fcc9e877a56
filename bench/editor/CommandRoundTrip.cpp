// The command round trip: the editor's channel (SendCadCommand: the command text from the
// table, a BSTR, the call, the answer copied into a wide string) against a direct call of
// the control's slot-7 method with a ready BSTR, on the same control object, the same
// command (the drawing list, and the settings query). Prints one line per measurement:
//   NAME CALLS MICROSECONDS_PER_CALL
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>

#include "CadChannel.h"
#include "cadcontrol/ICadEditor.h"

namespace {

double Now() {
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

template <typename F>
double PerCall(int calls, F f) {
    for (int i = 0; i < calls / 10; ++i) f();  // warm-up
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double t0 = Now();
        for (int i = 0; i < calls; ++i) f();
        const double us = (Now() - t0) * 1e6 / calls;
        if (us < best) best = us;
    }
    return best;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int calls = argc > 1 ? _wtoi(argv[1]) : 2000;
    if (FAILED(CoInitialize(nullptr))) return 1;
    CLSID clsid;
    IUnknown* control = nullptr;
    if (CLSIDFromProgID(L"CADEditorLib.SgCADEditor", &clsid) != S_OK ||
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                         reinterpret_cast<void**>(&control)) != S_OK) {
        std::printf("the drawing control is not registered\n");
        return 2;
    }
    AttachCadControlObject(control);
    ICadEditor* direct = nullptr;
    control->QueryInterface(IID_ICadEditor, reinterpret_cast<void**>(&direct));
    if (!direct) return 3;
    SendCadCommand(CMD_WELCOME);  // a drawing with two entities, as after a first start

    struct Case {
        const char* name;
        int index;
    } cases[] = {{"drawings-list", CMD_GET_DRAWINGS_LIST}, {"undo-nothing", CMD_REDO}};
    for (const Case& c : cases) {
        const double channel = PerCall(calls, [&] { SendCadCommand(c.index); });
        BSTR text = SysAllocString(CadCommandText(c.index));
        const double call = PerCall(calls, [&] {
            BSTR answer = nullptr;
            direct->ProcessXML(text, &answer);
            SysFreeString(answer);
        });
        SysFreeString(text);
        std::printf("%s-channel %d %.2f\n%s-direct %d %.2f\n", c.name, calls, channel, c.name, calls, call);
    }
    direct->Release();
    ReleaseCadControl();
    control->Release();
    CoUninitialize();
    return 0;
}
