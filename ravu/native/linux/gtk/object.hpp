#pragma once

#include <utility>

#include <gdk/gdk.h>
#include <glib-object.h>

// Owning and weak references to GObjects. Values of these types are the only holders of object
// references in the GTK layer; they are used on the thread that owns the objects (the GTK main
// thread for widgets).
namespace ravu::gtk {

// A strong reference: the object lives at least as long as this value. Empty after a move.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}

  // Takes over a reference the caller already owns (the result of a `_new` function that is not
  // floating, or of a getter documented as "transfer full").
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  // Adds a reference of its own; a floating reference is sunk.
  static Ref share(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return adopt(object);
  }

  Ref(const Ref& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { reset(); }

  void reset() {
    if (auto* object = std::exchange(object_, nullptr)) g_object_unref(object);
  }
  // Gives up the reference without releasing it; the caller then owns it.
  T* release() { return std::exchange(object_, nullptr); }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  friend bool operator==(const Ref& a, const Ref& b) { return a.object_ == b.object_; }

 private:
  T* object_ = nullptr;
};

// A weak reference: it does not keep the object alive and reads as empty once it is finalised.
// Safe to read from any thread; the object itself is still used on its own thread.
template <class T>
class WeakRef {
 public:
  WeakRef() { g_weak_ref_init(&ref_, nullptr); }
  explicit WeakRef(T* object) { g_weak_ref_init(&ref_, object); }
  WeakRef(const WeakRef& other) : WeakRef(other.lock().get()) {}
  WeakRef& operator=(const WeakRef& other) {
    if (this != &other) g_weak_ref_set(&ref_, other.lock().get());
    return *this;
  }
  ~WeakRef() { g_weak_ref_clear(&ref_); }

  void set(T* object) { g_weak_ref_set(&ref_, object); }
  // A strong reference when the object is still alive, else an empty one.
  Ref<T> lock() const {
    return Ref<T>::adopt(static_cast<T*>(g_weak_ref_get(const_cast<GWeakRef*>(&ref_))));
  }

 private:
  GWeakRef ref_;
};

// Releases a GDK event held past its handler, for std::unique_ptr.
struct FreeEvent {
  void operator()(GdkEvent* event) const noexcept { gdk_event_unref(event); }
};

}  // namespace ravu::gtk
