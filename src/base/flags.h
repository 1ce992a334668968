// FLAGS: one yes/no mark per slot of some table, all cleared when sized.
#pragma once

#include <cstring>
#include <new>

class FLAGS {
 public:
  FLAGS() = default;
  FLAGS(const FLAGS& other) { CopyFrom(other); }
  FLAGS& operator=(const FLAGS& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~FLAGS() { delete[] pMarks; }

  // count cleared marks in place of the old ones; false (and no marks) when out of memory.
  bool Reset(int count) {
    delete[] pMarks;
    pMarks = count > 0 ? new (std::nothrow) bool[count]() : nullptr;
    Count = pMarks ? count : 0;
    return Count == count || count <= 0;
  }

  int Size() const { return Count; }
  // A slot outside the table reads as unmarked and ignores a mark.
  bool operator[](int i) const { return i >= 0 && i < Count && pMarks[i]; }
  void Mark(int i, bool on = true) {
    if (i >= 0 && i < Count) pMarks[i] = on;
  }

 private:
  bool* pMarks = nullptr;
  int Count = 0;

  void CopyFrom(const FLAGS& other) {
    if (Reset(other.Count) && Count) std::memcpy(pMarks, other.pMarks, size_t(Count));
  }
};
