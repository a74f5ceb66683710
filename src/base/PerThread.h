#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace zandrel {

// One object of type T for each thread that asks for it (one per type: give each use a type of
// its own), destroyed when the thread ends.
//
// MinGW-w64's thread_local is emulated, and its storage can be freed at thread exit before the
// destructors of the objects in it run, which then free garbage. On Windows the object lives
// in fiber-local storage instead, whose callback Windows runs when the thread ends.
template <typename T>
T& PerThread() {
#ifdef _WIN32
    static const DWORD slot = ::FlsAlloc([](void* object) { delete static_cast<T*>(object); });
    auto* object = static_cast<T*>(::FlsGetValue(slot));
    if (object == nullptr) {
        object = new T();
        ::FlsSetValue(slot, object);
    }
    return *object;
#else
    static thread_local T object;
    return object;
#endif
}

}  // namespace zandrel
