#pragma once
// One editor per user session. The first start holds a named mutex for its life; a
// later start finds the running editor's main window (marked with a window property),
// hands it the drawing files it was given (WM_COPYDATA with the files' full paths,
// from a message-only window of its own, whose process the receiver checks) and lets
// it come to the front; then it ends. The receiving side is the main window's.

#include <windows.h>

#include <string>
#include <vector>

#include "velmora/win/Owned.h"

class SingleInstance {
  public:
    // Takes the session's editor mutex. True when no other editor holds it.
    bool Claim();

    // Hands `files` (may be empty: then the running editor only comes to the front) to
    // the running editor, waiting up to `waitMs` for its window while it is still
    // starting. False when no running editor took them.
    static bool HandOver(const std::vector<std::wstring>& files, DWORD waitMs);

  private:
    velmora::win::UniqueHandle m_mutex;
};
