#pragma once
// Prepares a drawing's display list on a thread of its own, so that the window stays
// live while a big drawing is built: the model-space entities are built in parts of
// growing size (each part a display list of its own, in drawing order), each handed
// to the view as soon as it is ready, so the drawing shows progressively.
//
// Threads: the worker only reads the drawing and its own lists; the view's thread
// starts and stops it, takes the parts and draws them. The drawing must not change
// while a build runs: the control stops the build before it carries out a command
// (every change of a drawing comes through one). Stop() and the destructor join the
// thread, which looks at its stop flag between entities and inside block expansion,
// so they return within milliseconds. The thread posts `message` (no payload: the parts
// wait in the worker) to the view for every part and at the end; a post that fails
// loses nothing.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include "Drawing.h"
#include "render/DisplayList.h"
#include "render/Scene.h"

class SceneWorker {
  public:
    SceneWorker(HWND notify, UINT message);
    ~SceneWorker();
    SceneWorker(const SceneWorker&) = delete;
    SceneWorker& operator=(const SceneWorker&) = delete;

    // Starts building `drawing` (after stopping a build that runs). `options.measure`
    // is replaced by a GDI measure of the worker's own; `maxBytes` is what the lists
    // may take together.
    void Start(const cadctl::Drawing& drawing, const cadctl::render::SceneOptions& options, size_t maxBytes);
    // Asks the build to end and waits for the thread. What was built stays to be taken.
    void Stop();
    // The build was asked to end but has not (Stop from inside its thread: never).
    bool Running() const { return thread_.joinable() && !finished_.load(); }

    struct Parts {
        std::vector<cadctl::render::DisplayList> lists;  // in drawing order
        size_t drawn = 0;                                // model-space entities that drew something
        bool done = false;                               // the build has ended (whole, cut short or stopped)
        bool incomplete = false;                         // a limit (memory, work) or a stop cut it short
        size_t entities = 0, built = 0;                  // model-space entities in all and built so far
    };
    // What became ready since the last call (the lists are moved out).
    Parts Take();
    // Waits up to `ms` for the build to end (a small drawing is ready at once, and the
    // view shows it without a frame of nothing first). True when it has ended.
    bool WaitDone(unsigned ms);

  private:
    void Run(const cadctl::Drawing* drawing, cadctl::render::SceneOptions options, size_t maxBytes);
    void Publish(cadctl::render::DisplayList* part, size_t drawn, bool done, bool incomplete, size_t built);

    HWND notify_;
    UINT message_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::mutex mutex_;
    std::condition_variable ended_;
    Parts ready_;  // under mutex_
};
