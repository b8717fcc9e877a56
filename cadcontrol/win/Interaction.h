#pragma once
// The window half of editing in the control: the command line and status bar at the
// bottom of the view, what is drawn over the drawing (selection, hover, grips, snap
// marker and tooltip, selection box, rubber band, previews), keys, mouse and the
// context menus. The decisions are the platform-free session's (edit/Session.h).
#include <windows.h>

#include <functional>
#include <memory>
#include <vector>

#include "Editor.h"
#include "edit/Session.h"
#include "render/DisplayList.h"
#include "render/Frame.h"

class Interaction final : public cadctl::edit::SessionHost {
  public:
    Interaction(cadctl::Editor& editor, HWND view);
    ~Interaction() override;
    Interaction(const Interaction&) = delete;
    Interaction& operator=(const Interaction&) = delete;

    // How the view maps the drawing: set before every mouse message and paint.
    void SetMapping(const cadctl::render::Viewport& vp, const RECT& area, double dpiScale);
    // The client area left for the drawing above the command line and status bar.
    RECT DrawingRect(const RECT& below) const;
    int BottomHeight() const;

    // Messages; true when handled (the view then repaints).
    bool OnKey(WPARAM vk);
    bool OnChar(wchar_t c);
    void OnMouseMove(POINT client);
    void OnLeftDown(POINT client, bool shift);
    void OnLeftUp(POINT client, bool shift);
    void OnMouseLeave();
    void OnContextMenu(POINT client, bool shift);
    // The drawing changed from outside (a command document, undo from the toolbar).
    void DrawingChanged();

    void PaintOverlay(HDC dc, std::uint32_t* bits, int stride, int rows,
                      const cadctl::render::DisplayList& list, const cadctl::Settings& s);
    void PaintCommandLine(HDC dc, const RECT& client, const cadctl::Settings& s);

    // SessionHost
    const cadctl::Drawing* Current() const override { return editor_.Current(); }
    bool Apply(cadctl::edit::Step step, std::string& error) override;
    bool Undo() override;
    bool Redo() override;
    bool Chinese() const override;
    void ZoomExtents() override;
    void ZoomWindow(const cadctl::render::Box& b) override;
    void ZoomPrevious() override;

    cadctl::edit::Session& session() { return session_; }

    // The view's zoom, done by the view: extents, a window, the previous one.
    std::function<void()> onZoomExtents;
    std::function<void(const cadctl::render::Box&)> onZoomWindow;
    std::function<void()> onZoomPrevious;

  private:
    cadctl::render::Vec2 World(POINT client) const;
    POINT Device(cadctl::render::Vec2 world) const;
    bool InCommandArea(POINT client) const;
    void DrawList(HDC dc, std::uint32_t* bits, int stride, int rows, const cadctl::render::DisplayList& list,
                  bool lineweights = true);

    cadctl::Editor& editor_;
    HWND view_;
    cadctl::edit::Session session_;
    cadctl::render::Viewport vp_;
    RECT area_ = {0, 0, 1, 1};
    double dpi_ = 1;
    RECT statusToggles_[3] = {};  // where the status bar's toggles are, for clicks

    // The highlight of the selection, kept while the selection and the drawing stay.
    cadctl::render::DisplayList selected_;
    std::vector<cadctl::EntityId> selectedIds_;
    std::uint64_t selectedRevision_ = 0;
    const cadctl::render::DisplayList* selectedFrom_ = nullptr;
    size_t selectedPrims_ = 0;
    // Entities of locked layers, drawn again faded.
    cadctl::render::DisplayList faded_;
    std::vector<std::uint8_t> fadedLayers_;
    std::uint64_t fadedRevision_ = 0;
    size_t fadedPrims_ = 0;
    cadctl::render::Rgb fadedBackground_ = 0;
    cadctl::render::Frame frame_;
};
