#pragma once
// The drawing control's command interface. A caller hands it one complete
// command document (XML text) and receives the control's answer as text; a
// refused command returns a failure HRESULT with error information.
#include <oaidl.h>
#include <unknwn.h>

// {71CC3B83-5821-4476-A8B6-A1C55B0A0B1C}
inline constexpr IID IID_ICadEditor = {
    0x71CC3B83, 0x5821, 0x4476, {0xA8, 0xB6, 0xA1, 0xC5, 0x5B, 0x0A, 0x0B, 0x1C}};

struct ICadEditor : public IDispatch {
    // V-table slot 7: carries out `command` and returns the answer (caller frees it).
    virtual HRESULT STDMETHODCALLTYPE ProcessXML(BSTR command, BSTR* answer) = 0;
};

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(ICadEditor, 0x71CC3B83, 0x5821, 0x4476, 0xA8, 0xB6, 0xA1, 0xC5, 0x5B, 0x0A, 0x0B, 0x1C)
#endif
