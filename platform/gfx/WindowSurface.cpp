/*
 * Maps window handles to borrowed surface pointers in one process-wide table, locking a shared
 * mutex around each access.
 */
#include "platform/gfx/WindowSurface.h"

#include <mutex>
#include <unordered_map>

namespace gfx {

namespace {

// Built on first call, so even another file's static initializer can register.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<win::HWND, const Surface*>& Map() {
  static std::unordered_map<win::HWND, const Surface*> map;
  return map;
}

}  // namespace

// Registering again replaces the pointer; null erases the entry.
void RegisterWindowSurface(win::HWND hwnd, const Surface* surface) {
  std::lock_guard<std::mutex> lock(Mutex());
  if (surface) Map()[hwnd] = surface;
  else Map().erase(hwnd);
}

void UnregisterWindowSurface(win::HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  Map().erase(hwnd);
}

// The lock covers the map, not later use of the surface.
const Surface* FindWindowSurface(win::HWND hwnd) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Map().find(hwnd);
  return it == Map().end() ? nullptr : it->second;
}

}  // namespace gfx
