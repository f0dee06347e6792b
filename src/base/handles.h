// One owning type per kind of Windows handle: the handle is closed by the destructor, on every
// path out of the scope that opened it.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace fero {

// Owns a handle of type H, closed with Close; Invalid is the "no handle" value.
template <typename H, typename CloseResult, CloseResult(WINAPI* Close)(H), H Invalid()>
class UniqueHandle {
 public:
  UniqueHandle() : handle_(Invalid()) {}
  explicit UniqueHandle(H handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  H get() const { return handle_; }
  explicit operator bool() const { return handle_ != Invalid(); }
  H release() { return std::exchange(handle_, Invalid()); }
  void reset(H handle = Invalid()) {
    H old = std::exchange(handle_, handle);
    if (old != Invalid()) Close(old);
  }
  // For out-parameters: closes the current handle and returns the slot.
  H* put() {
    reset();
    return &handle_;
  }

 private:
  H handle_;
};

namespace handle_detail {
inline HANDLE nullHandle() { return nullptr; }
inline HANDLE invalidHandle() { return INVALID_HANDLE_VALUE; }
inline HKEY nullKey() { return nullptr; }
inline HMODULE nullModule() { return nullptr; }
inline HICON nullIcon() { return nullptr; }
inline HDC nullDeviceContext() { return nullptr; }
inline HGDIOBJ nullGdiObject() { return nullptr; }
inline void* nullMemory() { return nullptr; }
}  // namespace handle_detail

// Process, thread, token, mutex, event: handles whose "none" value is null.
using UniqueHandleNull = UniqueHandle<HANDLE, BOOL, CloseHandle, handle_detail::nullHandle>;
using ProcessHandle = UniqueHandleNull;
using ThreadHandle = UniqueHandleNull;
using TokenHandle = UniqueHandleNull;
using MutexHandle = UniqueHandleNull;
// Files and pipes: "none" is INVALID_HANDLE_VALUE.
using FileHandle = UniqueHandle<HANDLE, BOOL, CloseHandle, handle_detail::invalidHandle>;
using FindHandle = UniqueHandle<HANDLE, BOOL, FindClose, handle_detail::invalidHandle>;
using RegistryKeyHandle = UniqueHandle<HKEY, LONG, RegCloseKey, handle_detail::nullKey>;
using LibraryHandle = UniqueHandle<HMODULE, BOOL, FreeLibrary, handle_detail::nullModule>;
using IconHandle = UniqueHandle<HICON, BOOL, DestroyIcon, handle_detail::nullIcon>;
// A memory device context, and a bitmap, brush, font or other drawing object.
using DeviceContextHandle = UniqueHandle<HDC, BOOL, DeleteDC, handle_detail::nullDeviceContext>;
using GdiObjectHandle = UniqueHandle<HGDIOBJ, BOOL, DeleteObject, handle_detail::nullGdiObject>;
// Buffers that the system allocated for the caller: with LocalAlloc, and with the COM allocator.
using LocalMemory = UniqueHandle<HLOCAL, HLOCAL, LocalFree, handle_detail::nullMemory>;
using TaskMemory = UniqueHandle<void*, void, CoTaskMemFree, handle_detail::nullMemory>;

// A COM interface pointer, released by the destructor.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    reset();
    ptr_ = std::exchange(other.ptr_, nullptr);
    return *this;
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
  }
  T** put() {
    reset();
    return &ptr_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }

 private:
  T* ptr_ = nullptr;
};

}  // namespace fero
