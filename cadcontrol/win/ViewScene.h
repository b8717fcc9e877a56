#pragma once
// What a view window shows of its drawing: the display list, kept current with the
// drawing's revision, and built whole on a thread of its own (SceneWorker) so that a
// big or hostile drawing never holds up the window.
//
// - A whole build (another drawing, other options, a change the list cannot follow) of
//   a small drawing is tried here within a small budget (it shows in the same paint);
//   any other runs on the worker. A drawing shown for the first time appears part by part as
//   the worker finishes them; a drawing already shown keeps its old picture until the
//   new one is complete (no flicker for an edit of a big drawing).
// - A drawing built in one part (up to SceneWorker's part size, most drawings) ends up
//   in a SceneCache, so edits and layer changes update the one list on the view's
//   thread (`Single()` is that list, for tools that look primitives up by entity). A
//   bigger one stays in its parts, and a change builds it again.
// - What a build could not finish (the memory or work a view may spend, a stop) shows
//   in `Incomplete()`.
//
// Threads: everything here runs on the view's thread but the worker's own build.
// The drawing must stay unchanged while a build runs: Update(..., mayStart false) and
// Stop() are for the time a command is carried out.
#include <windows.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "Drawing.h"
#include "SceneWorker.h"
#include "render/DisplayList.h"
#include "render/Scene.h"

class ViewScene {
  public:
    ViewScene(HWND view, UINT readyMessage) : view_(view), message_(readyMessage) {}
    ~ViewScene() { Stop(false); }
    ViewScene(const ViewScene&) = delete;
    ViewScene& operator=(const ViewScene&) = delete;

    // Brings what is shown up to date with `drawing` (null: nothing); a whole build
    // starts on the worker only when `mayStart`. `maxBytes`: what the lists may take.
    void Update(const cadctl::Drawing* drawing, const cadctl::render::SceneOptions& options, size_t maxBytes,
                bool mayStart);
    // The worker said a part is ready: takes it. True when the picture changed.
    bool TakeReady();
    // Stops a running build; what was built stays, marked incomplete. `byUser` (Esc):
    // it stays so; otherwise (a command to carry out) it is built again afterwards.
    void Stop(bool byUser);

    bool Building() const { return building_; }
    // Waits up to `ms` for the running build to end (then TakeReady takes it).
    bool WaitDone(unsigned ms) { return worker_ && building_ && worker_->WaitDone(ms); }
    // How far a running build is (its entities built of all), -1 when none runs.
    int Percent() const;
    bool Incomplete() const { return incomplete_; }
    size_t Drawn() const;
    cadctl::render::Box Bounds() const;
    // The lists to draw, in drawing order.
    std::vector<const cadctl::render::DisplayList*> Lists() const;
    // The one list of a drawing built in one part, else null.
    const cadctl::render::DisplayList* Single() const { return single_ ? &cache_.list() : nullptr; }
    // That list for the editing half (selection, highlights, snaps); an empty one while a
    // drawing is in parts (more than SceneWorker's part size: picking waits for a
    // drawing of that size).
    const cadctl::render::DisplayList& list() const { return single_ ? cache_.list() : empty_; }
    // Lets go of every list (out of memory in the window).
    void Clear();

  private:
    void Start(const cadctl::Drawing* drawing, const cadctl::render::SceneOptions& options, size_t maxBytes);
    bool BuildSmall(const cadctl::Drawing* drawing, const cadctl::render::SceneOptions& options);
    static constexpr size_t kSmallEntities = 20000;
    static constexpr size_t kSmallVisits = 100000;
    static constexpr size_t kSmallBytes = size_t{16} << 20;
    bool SameBuild(const cadctl::Drawing* drawing, const cadctl::render::SceneOptions& options) const;

    HWND view_;
    UINT message_;
    std::unique_ptr<SceneWorker> worker_;

    // What is shown: the cache's list (single_) or the parts.
    cadctl::render::SceneCache cache_;
    bool single_ = false;
    cadctl::render::DisplayList empty_;
    std::vector<cadctl::render::DisplayList> parts_;
    size_t partsDrawn_ = 0;
    const cadctl::Drawing* shown_ = nullptr;
    std::uint64_t shownRevision_ = 0;
    cadctl::render::SceneOptions shownOptions_;
    bool incomplete_ = false;

    // The build that runs (or ran last): its drawing, revision and options; its parts
    // wait in `pending_` when they replace a picture of the same drawing at its end.
    bool building_ = false;
    bool replacing_ = false;
    const cadctl::Drawing* buildDrawing_ = nullptr;
    std::uint64_t buildRevision_ = 0;
    cadctl::render::SceneOptions buildOptions_;
    std::vector<cadctl::render::DisplayList> pending_;
    size_t pendingDrawn_ = 0;
    size_t buildEntities_ = 0, buildBuilt_ = 0;
};
