#pragma once
// The main window's handling of a newest-version reply (the software update).

#include <windows.h>

#include <string>

#include <json/value.h>

class CMainWindow;

// UM_NEWEST_VERSION after HttpAction::ParseResponse: `ok`, `value` and `error` are its
// result, `lParam` the message's (a failure is shown only when it is 0).
void HandleNewestVersionReply(CMainWindow& window, bool ok, const Json::Value& value,
                              const std::wstring& error, LPARAM lParam);
