// Giving back the dead part of a thread's stack: the live frames keep their contents, the
// pages below stay usable, and a thread that never ran deep has little to give back.
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include <velmora/win/ThreadStack.h>

namespace {

// Writes `bytes` of stack below the caller, as a deep call chain would.
__attribute__((noinline)) int RunDeep(size_t bytes) {
    volatile char* area = static_cast<volatile char*>(__builtin_alloca(bytes));
    for (size_t i = 0; i < bytes; i += 4096) area[i] = static_cast<char>(i >> 12);
    return area[bytes / 2];
}

TEST(ThreadStack, DeadPagesGoLiveFramesStay) {
    SIZE_T given = 0;
    bool intact = false, usable = false;
    std::thread t([&] {
        char live[8192];
        for (size_t i = 0; i < sizeof live; ++i) live[i] = static_cast<char>(i * 7);
        RunDeep(600 * 1024);
        given = velmora::win::DiscardUnusedStack();
        intact = true;
        for (size_t i = 0; i < sizeof live; ++i) intact = intact && live[i] == static_cast<char>(i * 7);
        usable = RunDeep(600 * 1024) == static_cast<char>((300 * 1024) >> 12);  // the pages work again
    });
    t.join();
    EXPECT_GE(given, 500u * 1024u);  // the deep part, less what is kept below the frame
    EXPECT_TRUE(intact);
    EXPECT_TRUE(usable);
}

TEST(ThreadStack, KeepsWhatIsAskedToKeep) {
    SIZE_T all = 0, kept = 0;
    std::thread t([&] {
        RunDeep(400 * 1024);
        all = velmora::win::DiscardUnusedStack(0);
        kept = velmora::win::DiscardUnusedStack(256 * 1024);
    });
    t.join();
    EXPECT_GT(all, kept);
    EXPECT_GE(all - kept, 250u * 1024u);
    // A reset never reaches above the thread's stack: a request to keep more than there
    // is gives back nothing.
    SIZE_T none = 1;
    std::thread u([&] { none = velmora::win::DiscardUnusedStack(64u * 1024u * 1024u); });
    u.join();
    EXPECT_EQ(none, 0u);
}

}  // namespace
