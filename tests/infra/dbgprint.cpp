// Sends a fixed sequence of debugger texts and exits with code 7; dbgcapture's test
// compares what it records with dbgprint.expected byte for byte.
#include <windows.h>

#include <string>

int wmain() {
  OutputDebugStringA("plain narrow text\n");
  OutputDebugStringW(L"wide text: \x4E2D\x6587\x6807\x9898\x300C\x6253\x5F00\x300D\n");  // 中文标题「打开」
  OutputDebugStringW(L"no line break");
  OutputDebugStringW(L"|");
  OutputDebugStringW(L"");
  std::wstring longLine(3000, L'x');
  longLine += L"\x7ED3\x675F\n";  // 结束
  OutputDebugStringW(longLine.c_str());
  return 7;
}
