// Owners of Win32 and COM resources, shared by every component of the product.
//
// Each owner is move-only (a copy would close twice); a moved-from owner holds nothing.
// put() hands the owner's storage to a function with an out-parameter and releases what
// the owner held first, so `RegOpenKeyExW(..., key.put())` never leaks an older key.
// A borrowed handle stays a plain value (HWND, HDC from a paint scope's dc()): only the
// types below own.
//
// Usage:
//   velmora::win::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
//   velmora::win::UniqueRegKey key;
//   if (::RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.put()) == ERROR_SUCCESS) ...
//   velmora::win::ComPtr<IStream> stream;  hr = obj->QueryInterface(IID_PPV_ARGS(stream.put()));
#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <shellapi.h>

#include <utility>

#include "SystemLibrary.h"

namespace velmora::win {

// The general owner: Traits gives the handle type, its empty value and how to close it.
template <typename Traits>
class Unique {
  public:
    using pointer = typename Traits::type;

    Unique() noexcept = default;
    explicit Unique(pointer value) noexcept : value_(value) {}
    ~Unique() { reset(); }

    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    Unique(Unique&& other) noexcept : value_(other.release()) {}
    Unique& operator=(Unique&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    pointer get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != Traits::empty(); }

    // Gives up ownership without closing.
    pointer release() noexcept { return std::exchange(value_, Traits::empty()); }
    // Closes what is held (if anything) and takes `value`.
    void reset(pointer value = Traits::empty()) noexcept {
        pointer old = std::exchange(value_, value);
        if (old != Traits::empty()) Traits::close(old);
    }
    // For out-parameters: closes what is held, then lends the storage.
    pointer* put() noexcept {
        reset();
        return &value_;
    }
    void swap(Unique& other) noexcept { std::swap(value_, other.value_); }

  private:
    pointer value_ = Traits::empty();
};

namespace traits {

template <typename T, T Empty, void (*Close)(T)>
struct Simple {
    using type = T;
    static constexpr T empty() noexcept { return Empty; }
    static void close(T value) noexcept { Close(value); }
};

inline void CloseKey(HKEY k) { ::RegCloseKey(k); }
inline void DeleteDc(HDC dc) { ::DeleteDC(dc); }
inline void DestroyMenuValue(HMENU m) { ::DestroyMenu(m); }
inline void DestroyIconValue(HICON i) { ::DestroyIcon(i); }
inline void FreeLibraryValue(HMODULE m) { ::FreeLibrary(m); }
inline void FreeGlobal(HGLOBAL g) { ::GlobalFree(g); }
inline void FreeLocal(HLOCAL l) { ::LocalFree(l); }
inline void FreeBstr(BSTR b) { ::SysFreeString(b); }
inline void DestroyWindowValue(HWND w) { ::DestroyWindow(w); }
inline void UnhookValue(HHOOK h) { ::UnhookWindowsHookEx(h); }
// shell32.dll may be delay-loaded: without it the block is freed as DragFinish would.
inline void FinishDrop(HDROP d) {
    if (SystemLibraryHas(L"shell32.dll", {"DragFinish"})) {
        ::DragFinish(d);
    } else {
        ::GlobalFree(d);
    }
}

struct HandleNull {
    using type = HANDLE;
    static constexpr HANDLE empty() noexcept { return nullptr; }
    static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};
// CreateFile and FindFirstFile report failure with INVALID_HANDLE_VALUE, not null.
struct HandleInvalid {
    using type = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { ::CloseHandle(h); }
};
struct FindHandle {
    using type = HANDLE;
    static HANDLE empty() noexcept { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) noexcept { ::FindClose(h); }
};
template <typename T>
struct GdiObject {
    using type = T;
    static constexpr T empty() noexcept { return nullptr; }
    static void close(T o) noexcept { ::DeleteObject(o); }
};
template <typename T>
struct CoTaskMem {
    using type = T*;
    static constexpr T* empty() noexcept { return nullptr; }
    static void close(T* p) noexcept { ::CoTaskMemFree(p); }
};

}  // namespace traits

using UniqueHandle = Unique<traits::HandleNull>;   // events, threads, processes, mappings
using UniqueFile = Unique<traits::HandleInvalid>;  // CreateFileW
using UniqueFind = Unique<traits::FindHandle>;     // FindFirstFileW
using UniqueRegKey = Unique<traits::Simple<HKEY, nullptr, traits::CloseKey>>;
using UniqueMemDc = Unique<traits::Simple<HDC, nullptr, traits::DeleteDc>>;  // CreateCompatibleDC
using UniqueMenu = Unique<traits::Simple<HMENU, nullptr, traits::DestroyMenuValue>>;
using UniqueIcon = Unique<traits::Simple<HICON, nullptr, traits::DestroyIconValue>>;
using UniqueModule = Unique<traits::Simple<HMODULE, nullptr, traits::FreeLibraryValue>>;  // LoadLibraryW
using UniqueHGlobal = Unique<traits::Simple<HGLOBAL, nullptr, traits::FreeGlobal>>;
using UniqueHLocal = Unique<traits::Simple<HLOCAL, nullptr, traits::FreeLocal>>;
using UniqueBstr = Unique<traits::Simple<BSTR, nullptr, traits::FreeBstr>>;
using UniqueWindow = Unique<traits::Simple<HWND, nullptr, traits::DestroyWindowValue>>;
using UniqueHook = Unique<traits::Simple<HHOOK, nullptr, traits::UnhookValue>>;  // SetWindowsHookExW
using UniqueDrop = Unique<traits::Simple<HDROP, nullptr, traits::FinishDrop>>;   // WM_DROPFILES (shell32)
template <typename T>
using UniqueGdi = Unique<traits::GdiObject<T>>;  // HBITMAP, HFONT, HBRUSH, HPEN, HRGN
using UniqueBitmap = UniqueGdi<HBITMAP>;
using UniqueFont = UniqueGdi<HFONT>;
using UniqueBrush = UniqueGdi<HBRUSH>;
using UniquePen = UniqueGdi<HPEN>;
using UniqueRegion = UniqueGdi<HRGN>;
template <typename T>
using UniqueCoTaskMem = Unique<traits::CoTaskMem<T>>;  // PWSTR from SHGetKnownFolderPath, GetDisplayName

// A DC from GetDC/GetWindowDC, given back with ReleaseDC.
class WindowDc {
  public:
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(::GetDC(window)) {}
    ~WindowDc() {
        if (dc_) ::ReleaseDC(window_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

  private:
    HWND window_;
    HDC dc_;
};

// BeginPaint/EndPaint.
class PaintScope {
  public:
    explicit PaintScope(HWND window) noexcept : window_(window) { dc_ = ::BeginPaint(window, &ps_); }
    ~PaintScope() { ::EndPaint(window_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const noexcept { return dc_; }
    const RECT& dirty() const noexcept { return ps_.rcPaint; }

  private:
    HWND window_;
    PAINTSTRUCT ps_{};
    HDC dc_ = nullptr;
};

// SelectObject with the previous object put back at the end of the scope.
class SelectScope {
  public:
    SelectScope(HDC dc, HGDIOBJ object) noexcept
        : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~SelectScope() {
        if (old_ && old_ != HGDI_ERROR) ::SelectObject(dc_, old_);
    }
    SelectScope(const SelectScope&) = delete;
    SelectScope& operator=(const SelectScope&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// SaveDC/RestoreDC: clip regions, modes and transforms set inside the scope are undone.
class SavedDcState {
  public:
    explicit SavedDcState(HDC dc) noexcept : dc_(dc), saved_(::SaveDC(dc)) {}
    ~SavedDcState() {
        if (saved_) ::RestoreDC(dc_, saved_);
    }
    SavedDcState(const SavedDcState&) = delete;
    SavedDcState& operator=(const SavedDcState&) = delete;

  private:
    HDC dc_;
    int saved_;
};

// CoInitializeEx / OleInitialize, undone only when they succeeded.
class ComInitScope {
  public:
    explicit ComInitScope(DWORD model = COINIT_APARTMENTTHREADED) noexcept
        : hr_(::CoInitializeEx(nullptr, model)) {}
    ~ComInitScope() {
        if (SUCCEEDED(hr_)) ::CoUninitialize();
    }
    ComInitScope(const ComInitScope&) = delete;
    ComInitScope& operator=(const ComInitScope&) = delete;
    HRESULT result() const noexcept { return hr_; }

  private:
    HRESULT hr_;
};

class OleInitScope {
  public:
    OleInitScope() noexcept : hr_(::OleInitialize(nullptr)) {}
    ~OleInitScope() {
        if (SUCCEEDED(hr_)) ::OleUninitialize();
    }
    OleInitScope(const OleInitScope&) = delete;
    OleInitScope& operator=(const OleInitScope&) = delete;
    HRESULT result() const noexcept { return hr_; }

  private:
    HRESULT hr_;
};

// A VARIANT cleared at the end; put() clears first.
class UniqueVariant {
  public:
    UniqueVariant() noexcept { ::VariantInit(&v_); }
    ~UniqueVariant() { ::VariantClear(&v_); }
    UniqueVariant(const UniqueVariant&) = delete;
    UniqueVariant& operator=(const UniqueVariant&) = delete;
    UniqueVariant(UniqueVariant&& other) noexcept : v_(other.v_) { ::VariantInit(&other.v_); }
    UniqueVariant& operator=(UniqueVariant&& other) noexcept {
        if (this != &other) {
            ::VariantClear(&v_);
            v_ = other.v_;
            ::VariantInit(&other.v_);
        }
        return *this;
    }
    VARIANT* put() noexcept {
        ::VariantClear(&v_);
        return &v_;
    }
    const VARIANT& get() const noexcept { return v_; }

  private:
    VARIANT v_;
};

// A COM interface pointer. Copies AddRef (a COM reference is shared by design); put()
// releases what was held before lending the storage.
template <typename T>
class ComPtr {
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Takes a reference that the caller already holds (no AddRef).
    static ComPtr Adopt(T* p) noexcept {
        ComPtr c;
        c.p_ = p;
        return c;
    }
    // Shares a borrowed pointer (AddRef).
    static ComPtr Share(T* p) noexcept {
        if (p) p->AddRef();
        return Adopt(p);
    }
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr& other) noexcept : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr& operator=(const ComPtr& other) noexcept {
        if (this != &other) {
            if (other.p_) other.p_->AddRef();
            reset();
            p_ = other.p_;
        }
        return *this;
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    void reset() noexcept {
        if (T* old = std::exchange(p_, nullptr)) old->Release();
    }
    T* detach() noexcept { return std::exchange(p_, nullptr); }
    T** put() noexcept {
        reset();
        return &p_;
    }
    void** put_void() noexcept { return reinterpret_cast<void**>(put()); }

    // QueryInterface into another owner.
    template <typename U>
    HRESULT As(ComPtr<U>& out) const noexcept {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(__uuidof(U), out.put_void());
    }

  private:
    T* p_ = nullptr;
};

}  // namespace velmora::win
