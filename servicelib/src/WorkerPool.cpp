// Worker threads of the library. Threads are started on demand up to kMaxWorkers and
// end after kIdleExitMs without work (an idle thread holds its stack: under Wine about
// 1 MB written each); the next job that finds no idle worker starts one again, and an
// ended worker's thread object is joined then or at shutdown. Shutdown cancels the running jobs (closing their WinHTTP
// handles), drops the queued ones, and gives the cancelled calls a moment to return; a
// worker still blocked after that (Wine does not end a read when its handle is closed)
// is detached and ends with its request or with the process. What a detached worker
// touches afterwards is its own job and the pool's state, which is never freed; its
// job sees the cancelled token and posts nothing. The DLL's detach only flags the
// stop: no waiting under the loader lock.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include <velmora/win/ThreadStack.h>

#include "Internal.h"

namespace sondrel {

void CancelToken::Cancel() {
    m_cancelled.store(true);
    std::lock_guard<std::mutex> lock(m_lock);
    m_request.reset();  // a blocked call on it returns (where WinHTTP ends it)
}

bool CancelToken::Attach(velmora::win::UniqueHttpHandle request) {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_cancelled.load()) return false;  // `request` closes here
    m_request = std::move(request);
    return true;
}

velmora::win::UniqueHttpHandle CancelToken::Detach() {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::move(m_request);
}

struct WorkerPool::State {
    std::mutex lock;
    std::condition_variable wake;      // jobs queued or stop
    std::condition_variable finished;  // a worker ended
    std::deque<Job> queue;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> ended;  // workers that ended when idle, not yet joined
    std::set<CancelToken*> running;
    int idle = 0;
    int alive = 0;
};

WorkerPool& WorkerPool::Get() {
    static WorkerPool* pool = new WorkerPool();  // never destroyed: no thread objects at exit
    return *pool;
}

WorkerPool::State& WorkerPool::S() {
    std::lock_guard<std::mutex> lock(m_init);
    if (!m_state) m_state = new State();
    return *m_state;
}

bool WorkerPool::Submit(Job job) {
    if (m_stopping.load()) return false;
    State& s = S();
    std::lock_guard<std::mutex> lock(s.lock);
    if (m_stopping.load()) return false;
    s.queue.push_back(std::move(job));
    JoinEnded(s);
    if (s.idle == 0 && s.alive < kMaxWorkers) {
        try {
            s.threads.emplace_back([this] { WorkerMain(); });
            ++s.alive;
        } catch (...) {
            if (s.alive == 0) {
                s.queue.pop_back();
                return false;
            }
        }
    }
    s.wake.notify_one();
    return true;
}

// Under the pool's lock. An ended worker touches the lock no more once its id is listed,
// so joining it here waits only for its thread to return.
void WorkerPool::JoinEnded(State& s) {
    for (std::thread::id id : s.ended) {
        for (auto it = s.threads.begin(); it != s.threads.end(); ++it) {
            if (it->get_id() != id) continue;
            if (it->joinable()) it->join();
            s.threads.erase(it);
            break;
        }
    }
    s.ended.clear();
}

void WorkerPool::WorkerMain() {
    State& s = S();
    std::unique_lock<std::mutex> lock(s.lock);
    for (;;) {
        ++s.idle;
        const bool woken = s.wake.wait_for(lock, std::chrono::milliseconds(kIdleExitMs),
                                           [&] { return m_stopping.load() || !s.queue.empty(); });
        --s.idle;
        if (m_stopping.load()) break;
        if (!woken) {
            s.ended.push_back(std::this_thread::get_id());
            break;
        }
        Job job = std::move(s.queue.front());
        s.queue.pop_front();
        CancelToken token;
        s.running.insert(&token);
        lock.unlock();
        try {
            job(token);
        } catch (...) {
            // a job never throws on purpose; a failure here is dropped with its job
        }
        job = nullptr;  // free what the job holds before taking the lock again
        // The stack below this frame is written but dead (the thread's start under Wine,
        // a deep request): given back before the worker waits or ends.
        velmora::win::DiscardUnusedStack();
        lock.lock();
        s.running.erase(&token);
    }
    --s.alive;
    s.finished.notify_all();
}

void WorkerPool::SignalStop() { m_stopping.store(true); }

void WorkerPool::Shutdown(DWORD waitMs) {
    m_stopping.store(true);
    State& s = S();
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lock(s.lock);
        s.queue.clear();
        for (CancelToken* t : s.running) t->Cancel();
        s.wake.notify_all();
        s.finished.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return s.alive == 0; });
        JoinEnded(s);
        threads.swap(s.threads);
        if (s.alive != 0) {
            for (std::thread& t : threads) t.detach();
            return;
        }
    }
    for (std::thread& t : threads) {
        if (t.joinable()) t.join();
    }
}

}  // namespace sondrel
