#pragma once
// What the command interpreter needs from Windows: the shell's file dialogs,
// printing, files with safe replacement, repaint of the control's window.
#include <functional>
#include <string>

#include <windows.h>

#include "Editor.h"
#include "TextMeasure.h"

std::wstring ToWide(const std::string& utf8);
std::string ToUtf8(const wchar_t* text, size_t length);
std::string ToUtf8(const std::wstring& text);

class WinPlatform : public cadctl::Platform {
  public:
    // `window` gives the control's window (may be null); `changed` repaints (its
    // argument: bring the whole drawing into view).
    WinPlatform(std::function<HWND()> window, std::function<void(bool)> changed)
        : window_(std::move(window)), changed_(std::move(changed)) {}

    cadctl::DialogResult AskOpenPath(const cadctl::Settings& s, std::string& path,
                                     std::string& error) override;
    cadctl::DialogResult AskSavePath(const cadctl::Settings& s, const std::string& suggestedName,
                                     std::string& path, std::string& error) override;
    cadctl::DialogResult Print(const cadctl::Drawing& d, const cadctl::Settings& s,
                               std::string& error) override;
    bool ReadFile(const std::string& path, std::string& bytes, std::string& error) override;
    bool WriteFileReplacing(const std::string& path, const std::string& bytes, std::string& error) override;
    std::string FullPath(const std::string& path) override;
    void Changed() override { changed_(false); }
    void NoticeChanged() override;
    // The user's settings in HKCU\Software\VelmoraCAD\CADControl (SettingsRegistry.h).
    void LoadSettings(cadctl::Settings& settings) override;
    void SettingsChanged(const cadctl::Settings& settings) override;
    void FitRequested() override { changed_(true); }
    // Files of a few megabytes and more show how far the reading is in the control's strip.
    bool LoadProgress(size_t done, size_t total) override;
    cadctl::render::TextMeasure* Measure() override { return &measure_; }

  private:
    GdiTextMeasure measure_;
    HWND Owner() const;
    void PaintThreadWindows();
    static constexpr DWORD kPaintInterval = 200;  // ms between paints while reading
    DWORD paintedAt_ = 0;
    std::function<HWND()> window_;
    std::function<void(bool)> changed_;
};
