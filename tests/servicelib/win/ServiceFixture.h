#pragma once
// What the Windows tests of the service library share: the local web service started by
// the ctest fixture (its port in the file named by VELMORA_TEST_SERVICE_DIR), a scope of
// the service's data private to this process, control calls, and a receiving window
// whose messages are pumped with a time limit.
#include <windows.h>
#include <winhttp.h>

#include <functional>
#include <string>
#include <vector>

#include <json/value.h>

namespace testsvc {

// http://127.0.0.1:PORT/ ; empty when the service is not running.
std::string ServiceRoot();
// This process's scope: ServiceRoot() + "t/<scope>/". Sets VELMORA_SERVICE_URL to it
// (before the library reads its settings) and clears the scope's faults and records.
std::string UseOwnScope();
// A control call in this process's scope, e.g. Control("POST", "_control/faults", body).
Json::Value Control(const wchar_t* method, const std::string& path, const std::string& body = "");
void SetFault(const std::string& endpoint, const std::string& mode, int status = 0, double delay = 0,
              const std::string& extraJson = "");
void ClearFaults();
Json::Value Requests();  // the requests the service recorded in this scope

// A top-level window that records the messages it receives (custom range only).
struct Received {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};
class Receiver {
  public:
    Receiver();
    ~Receiver();
    HWND hwnd() const { return m_hwnd; }
    // Pumps messages until `msg` arrived (true) or `ms` passed (false).
    bool WaitFor(UINT msg, DWORD ms, Received* out = nullptr);
    std::vector<Received> taken;  // every WM_USER.. message, in order
    int timerTicks = 0;

  private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND m_hwnd = nullptr;
};

// Pumps messages for `ms` milliseconds, or until `done()` is true.
void Pump(DWORD ms, const std::function<bool()>& done = nullptr);

std::string Narrow(const std::wstring& w);  // UTF-8
std::wstring Wide(const std::string& s);    // from UTF-8

}  // namespace testsvc
