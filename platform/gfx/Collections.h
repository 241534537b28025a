#pragma once
// The class library's array containers, as the drawing code uses them for point lists and value
// series: a contiguous, growable array with index-based insert and remove. Indexes outside the
// array make InsertAt/RemoveAt/SetAt do nothing instead of corrupting memory; GetAt and [] must be
// given a valid index, as with std::vector.

#include <cassert>
#include <cstddef>
#include <vector>

#include "platform/win/Types.h"

namespace gfx {

template <class T, class ArgT = const T&>
class CArray {
 public:
  int GetSize() const { return int(items_.size()); }
  int GetCount() const { return GetSize(); }
  bool IsEmpty() const { return items_.empty(); }
  int GetUpperBound() const { return GetSize() - 1; }
  // Grows with default values or cuts; a negative size empties the array.
  void SetSize(int size) { items_.resize(size > 0 ? std::size_t(size) : 0); }

  int Add(ArgT value) {
    items_.push_back(value);
    return GetUpperBound();
  }
  int Append(const CArray& other) {
    const int first = GetSize();
    items_.insert(items_.end(), other.items_.begin(), other.items_.end());
    return first;
  }
  void Copy(const CArray& other) { items_ = other.items_; }

  const T& GetAt(int i) const { assert(i >= 0 && i < GetSize()); return items_[std::size_t(i)]; }
  T& ElementAt(int i) { assert(i >= 0 && i < GetSize()); return items_[std::size_t(i)]; }
  T& operator[](int i) { return ElementAt(i); }
  const T& operator[](int i) const { return GetAt(i); }
  void SetAt(int i, ArgT value) {
    if (i >= 0 && i < GetSize()) items_[std::size_t(i)] = value;
  }
  // Inserting at GetSize() appends; past it the array first grows with default values.
  void InsertAt(int i, ArgT value, int count = 1) {
    if (i < 0 || count <= 0) return;
    if (i > GetSize()) SetSize(i);
    items_.insert(items_.begin() + i, std::size_t(count), value);
  }
  void RemoveAt(int i, int count = 1) {
    if (i < 0 || count <= 0 || i >= GetSize()) return;
    const int end = count > GetSize() - i ? GetSize() : i + count;
    items_.erase(items_.begin() + i, items_.begin() + end);
  }
  void RemoveAll() { items_.clear(); }

  T* GetData() { return items_.data(); }
  const T* GetData() const { return items_.data(); }
  auto begin() { return items_.begin(); }
  auto end() { return items_.end(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::vector<T> items_;
};

using CDWordArray = CArray<win::DWORD, win::DWORD>;
using CPtrArray = CArray<void*, void*>;

}  // namespace gfx
