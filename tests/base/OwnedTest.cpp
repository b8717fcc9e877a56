// The owners: never copyable, empty once moved from, put() and reset() release what
// they held, and a COM pointer keeps its reference count right.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <type_traits>

#include "velmora/win/Owned.h"
#include "velmora/win/OwnedCng.h"
#include "velmora/win/OwnedHttp.h"

using namespace velmora::win;

namespace {

// Whether a kernel handle is still open.
bool IsOpen(HANDLE h) {
    // The flags are not used; the call simply fails on a closed handle. Windows may give a closed
    // value out again, so the tests ask before they open anything new.
    DWORD flags = 0;
    return ::GetHandleInformation(h, &flags) != 0;
}

HANDLE NewEvent() { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }

// The moves must also be noexcept, because std::vector, for one, relies on that to move its
// elements without risk of losing them when it grows.
template <typename T>
constexpr bool kMoveOnly = !std::is_copy_constructible_v<T> && !std::is_copy_assignable_v<T> &&
                           std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_assignable_v<T>;

// These are checked at compile time: an owner that became copyable would stop the build, since two
// copies would release the same resource twice.
static_assert(kMoveOnly<UniqueHandle> && kMoveOnly<UniqueFile> && kMoveOnly<UniqueRegKey> &&
              kMoveOnly<UniqueBitmap> && kMoveOnly<UniqueBstr> && kMoveOnly<UniqueMemDc> &&
              kMoveOnly<UniqueCngHash> && kMoveOnly<UniqueHttpHandle> && kMoveOnly<UniqueVariant> &&
              kMoveOnly<UniqueCoTaskMem<wchar_t>>);
// A scope undoes its work in its destructor, so a copy would undo it twice.
static_assert(!std::is_copy_constructible_v<PaintScope> && !std::is_copy_constructible_v<SelectScope> &&
              !std::is_copy_constructible_v<WindowDc> && !std::is_copy_constructible_v<OleInitScope>);

// A COM object that counts its references.
class Counted : public IUnknown {
  public:
    // Starts at 1 for the test's own reference, so balanced use by the pointers brings the count
    // back to 1, not to 0.
    ULONG refs = 1;
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
        // COM requires the out pointer to be null when the interface is refused.
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // The pointer handed out carries a reference that the caller must release.
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Nothing is deleted at zero, because the test keeps the object on the stack.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
};

}  // namespace

TEST(Owned, HandleClosesOnResetPutAndDestruction) {
    // The raw values are kept beside the owner so that they can be probed after the owner has let
    // go of them.
    HANDLE first = NewEvent();
    HANDLE second = NewEvent();
    {
        UniqueHandle h(first);
        ASSERT_TRUE(h);
        *h.put() = second;  // put() closes the first before lending the storage
        EXPECT_FALSE(IsOpen(first));
        EXPECT_TRUE(IsOpen(second));
    }
    // The destructor closed what was written through put(), so the lent storage really belongs to
    // the owner.
    EXPECT_FALSE(IsOpen(second));

    // Opened only after the checks on the first two, as it may be given one of their values.
    HANDLE third = NewEvent();
    UniqueHandle h(third);
    h.reset();
    EXPECT_FALSE(IsOpen(third));
    EXPECT_FALSE(h);
}

TEST(Owned, MovedFromHoldsNothingAndMoveAssignmentClosesTheOld) {
    HANDLE a = NewEvent();
    HANDLE b = NewEvent();
    UniqueHandle x(a);
    UniqueHandle y(std::move(x));
    EXPECT_FALSE(x);
    // The value moved across unchanged; a duplicated handle would have a different one.
    EXPECT_EQ(y.get(), a);

    UniqueHandle z(b);
    z = std::move(y);  // b is closed, a moves over
    EXPECT_FALSE(IsOpen(b));
    EXPECT_EQ(z.get(), a);
    EXPECT_FALSE(y);

    // A move assignment that released its old handle first, without noticing the self-move, would
    // close the one it is meant to keep.
    z = std::move(z);  // self-move keeps the handle
    EXPECT_TRUE(IsOpen(a));

    // From here the test owns the handle and has to close it itself.
    HANDLE released = z.release();
    EXPECT_FALSE(z);
    EXPECT_TRUE(IsOpen(released));  // release() gives up ownership without closing
    ::CloseHandle(released);
}

TEST(Owned, FileOwnerTreatsInvalidHandleValueAsEmpty) {
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so this owner needs
    // a different empty value from UniqueHandle.
    UniqueFile missing(::CreateFileW(L"Z:\\no\\such\\folder\\file.bin", GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
    missing.reset();  // closing nothing must not call CloseHandle(INVALID_HANDLE_VALUE)
    EXPECT_EQ(missing.get(), INVALID_HANDLE_VALUE);
}

TEST(Owned, RegistryKeyPutReleasesTheKeyItHeld) {
    UniqueRegKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    HKEY first = key.get();
    DWORD subkeys = 0;
    // Serves as a probe: the query succeeds only while the key is open.
    auto query = [&](HKEY k) {
        return ::RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr);
    };
    ASSERT_EQ(query(first), ERROR_SUCCESS);
    HKEY* slot = key.put();  // closes the first key (checked before anything can reuse its value)
    EXPECT_NE(query(first), ERROR_SUCCESS);
    EXPECT_EQ(*slot, nullptr);
    // The slot is the owner's own storage, so the new key is written straight into it, and
    // key.get() below sees it without another put().
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, slot), ERROR_SUCCESS);
    EXPECT_EQ(query(key.get()), ERROR_SUCCESS);
}

TEST(Owned, GdiObjectsAreDeleted) {
    HBRUSH raw = ::CreateSolidBrush(RGB(1, 2, 3));
    { UniqueBrush brush(raw); }
    LOGBRUSH info{};
    // GetObjectW returns 0 for a handle that no longer names an object.
    EXPECT_EQ(::GetObjectW(raw, sizeof info, &info), 0);  // deleted

    UniqueMemDc dc(::CreateCompatibleDC(nullptr));
    ASSERT_TRUE(dc);
    // Declared after the DC, so it is destroyed before it; by then the scope has deselected it,
    // which matters because GDI does not delete a bitmap that is selected into a DC.
    UniqueBitmap bitmap(::CreateCompatibleBitmap(dc.get(), 4, 4));
    // A new memory DC already has a default bitmap selected, and this is the one the scope must
    // restore.
    HGDIOBJ original = ::GetCurrentObject(dc.get(), OBJ_BITMAP);
    {
        SelectScope select(dc.get(), bitmap.get());
        EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), bitmap.get());
    }
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_BITMAP), original);  // the scope put the old one back
}

TEST(Owned, BstrAndVariantAreFreed) {
    UniqueBstr text(::SysAllocString(L"drawing"));
    EXPECT_EQ(::SysStringLen(text.get()), 7u);
    *text.put() = ::SysAllocString(L"x");
    // The length of 1 shows that the owner now holds the string written through put().
    EXPECT_EQ(::SysStringLen(text.get()), 1u);

    UniqueVariant v;
    // The caller fills the lent VARIANT in place, setting the type along with the string so that
    // clearing it frees the BSTR.
    VARIANT* p = v.put();
    p->vt = VT_BSTR;
    p->bstrVal = ::SysAllocString(L"held");
    UniqueVariant moved(std::move(v));
    EXPECT_EQ(moved.get().vt, VT_BSTR);
    // The source must be VT_EMPTY after the move, or both variants would free the same string.
    EXPECT_EQ(v.get().vt, VT_EMPTY);
    EXPECT_EQ(moved.put()->vt, VT_EMPTY);  // put() cleared it
}

TEST(Owned, ComPointerCountsReferences) {
    Counted object;
    {
        // Share() adds a reference of its own, 1 to 2, and leaves the test's reference alone.
        auto p = ComPtr<IUnknown>::Share(&object);
        EXPECT_EQ(object.refs, 2u);
        ComPtr<IUnknown> copy = p;
        EXPECT_EQ(object.refs, 3u);
        // A move hands the reference over, so the count stays at 3 while the source becomes empty.
        ComPtr<IUnknown> moved = std::move(copy);
        EXPECT_FALSE(copy);
        EXPECT_EQ(object.refs, 3u);
        ComPtr<IUnknown> queried;
        // The queried pointer holds a further reference, which makes 4.
        ASSERT_EQ(p.As(queried), S_OK);
        EXPECT_EQ(object.refs, 4u);
        *queried.put() = nullptr;  // put() released the queried reference
        EXPECT_EQ(object.refs, 3u);
        p = p;  // self-assignment changes nothing
        EXPECT_EQ(object.refs, 3u);
    }
    // Only p and moved still held a reference at the end of the block: 3 - 2 = 1.
    EXPECT_EQ(object.refs, 1u);
}

TEST(Owned, CngAndWinHttpHandlesOpenAndClose) {
    UniqueCngAlgorithm alg;
    ASSERT_EQ(::BCryptOpenAlgorithmProvider(alg.put(), BCRYPT_SHA256_ALGORITHM, nullptr, 0), 0);
    UniqueCngHash hash;
    // With no buffer given, CNG allocates the hash object's memory itself and frees it when the
    // hash is destroyed.
    ASSERT_EQ(::BCryptCreateHash(alg.get(), hash.put(), nullptr, 0, nullptr, 0, 0), 0);
    EXPECT_TRUE(hash);

    // Opening a session sends nothing over the network, so the test needs no connection.
    UniqueHttpHandle session(::WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
    ASSERT_TRUE(session);
    UniqueHttpHandle moved(std::move(session));
    EXPECT_FALSE(session);
    EXPECT_TRUE(moved);
}

TEST(Owned, CoTaskMemoryIsFreed) {
    UniqueCoTaskMem<wchar_t> text(static_cast<wchar_t*>(::CoTaskMemAlloc(16)));
    ASSERT_TRUE(text);
    text.reset();
    EXPECT_FALSE(text);
}

namespace {
// A global, because a hook procedure gets no pointer through which a test could pass its own
// counter.
int g_hookCalls = 0;
LRESULT CALLBACK CountingHook(int code, WPARAM wParam, LPARAM lParam) {
    ++g_hookCalls;
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}
// A WH_GETMESSAGE hook runs when a message is taken from the queue, so one is posted to the thread
// itself and the queue is then drained. Other waiting messages are counted as well, which is why
// the callers expect more than 0 and not exactly 1.
int PumpOneThreadMessage() {
    g_hookCalls = 0;
    ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {}
    return g_hookCalls;
}
}  // namespace

TEST(Owned, HookStopsBeingCalledOnceReleased) {
    // The module is null because the procedure lies in this process and the hook covers only the
    // current thread.
    UniqueHook hook(::SetWindowsHookExW(WH_GETMESSAGE, CountingHook, nullptr, ::GetCurrentThreadId()));
    ASSERT_TRUE(hook);
    EXPECT_GT(PumpOneThreadMessage(), 0);
    UniqueHook moved(std::move(hook));
    EXPECT_FALSE(hook);
    // Still being called after the move shows that the moved-from owner did not unhook it.
    EXPECT_GT(PumpOneThreadMessage(), 0);
    moved.reset();
    EXPECT_EQ(PumpOneThreadMessage(), 0);
}

TEST(Owned, DropHandleIsFinished) {
    // The memory block of a WM_DROPFILES with one file: DragFinish frees it.
    const wchar_t files[] = L"Z:\\a.dxf\0";
    // The file list must end with two null characters; the explicit \0 and the literal's own
    // terminator provide them, and the zeroed extra 2 bytes add one more.
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + sizeof(files) + 2);
    ASSERT_NE(block, nullptr);
    auto* drop = static_cast<DROPFILES*>(::GlobalLock(block));
    // The offset from the start of the block to the names, which follow the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), files, sizeof(files));
    ::GlobalUnlock(block);
    UniqueDrop owner(static_cast<HDROP>(block));
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    EXPECT_EQ(::DragQueryFileW(owner.get(), 0xFFFFFFFF, nullptr, 0), 1u);
    owner.reset();
    // GlobalFlags gives this value for a handle that is no longer valid, which shows that the
    // block was freed.
    EXPECT_EQ(::GlobalFlags(block), static_cast<UINT>(GMEM_INVALID_HANDLE));
}
