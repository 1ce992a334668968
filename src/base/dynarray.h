// DYNARRAY: a growable array of owned items, every operation under the array's
// own recursive lock. The system instantiates it for STRING items.
#pragma once

#include <cstring>

#include "base/arvex.h"
#include "base/format.h"
#include "base/osys.h"
#include "base/strings.h"

template <class T>
class DYNARRAY {
 public:
  char TypeName[32];
  // An in-process lock: a system mutex would cost a round trip to the
  // kernel (under Wine to its server) for every item added or read.
  CRITSECT* pLock;
  T** ppItems;
  int ItemCount;
  int MaxItems;
  int GrowStep;

  explicit DYNARRAY(int maxItems, int growStep = -1) : pLock(new CRITSECT()), ppItems(nullptr), ItemCount(0) {
    std::memset(TypeName, 0, sizeof(TypeName));
    MaxItems = maxItems > 0 ? maxItems : 0;
    GrowStep = growStep == -1 ? maxItems : growStep;
    ARVEXASSERT(pLock != nullptr, "pLock");
    ppItems = new T*[MaxItems > 0 ? MaxItems : 1]();
    ARVEXASSERT(ppItems != nullptr, "this->ppItems");
  }

  DYNARRAY(const DYNARRAY& other) : DYNARRAY(0, 0) { CopyFrom(other); }

  DYNARRAY& operator=(const DYNARRAY& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }

  virtual ~DYNARRAY() {
    Clear();
    delete pLock;
  }

  // The base has no comparison rule.
  virtual int Compare(const T& a, const T& b, int flags) const {
    (void)a, (void)b, (void)flags;
    ARVEXASSERT(false, "FALSE");
    return 0;
  }

  int NumItems() const { return ItemCount; }

  T& operator[](int i) {
    LOCK lock(*this);
    if (i >= 0 && i < ItemCount) return *ppItems[i];
    char info[160];
    FormatText(info, sizeof(info), "i= %d, max= %d, count= %d, type= %s, this= %08x", i, MaxItems, ItemCount,
               TypeName, unsigned(uintptr_t(this)));
    ARVEXASSERTINFO(false, "FALSE", info);
    static T none;  // what an out-of-range index yields
    none = T();
    return none;
  }

  bool Insert(int pos, const T& item) {
    LOCK lock(*this);
    if (pos < 0 || pos > ItemCount) {
      char info[48];
      FormatText(info, sizeof(info), "%d/%d", pos, ItemCount);
      ARVEXASSERTINFO(false, "pos>=0 && pos<=this->ItemCount", info);
      return false;
    }
    if (ItemCount == MaxItems && !Grow()) return false;
    T* copy = new T(item);
    std::memmove(ppItems + pos + 1, ppItems + pos, sizeof(T*) * (ItemCount - pos));
    ppItems[pos] = copy;
    ++ItemCount;
    return true;
  }

  int Add(const T& item) {
    LOCK lock(*this);
    return Insert(ItemCount, item) ? ItemCount - 1 : -1;
  }

  bool DeleteItem(int pos) {
    LOCK lock(*this);
    if (!ARVEXASSERT(pos >= 0 && pos < ItemCount, "pos>=0 && pos<this->ItemCount") || pos < 0 || pos >= ItemCount)
      return false;
    LogitAt(1, "DYNARRAY::DeleteItem is called for pitem= 0x%08x\n", unsigned(uintptr_t(ppItems[pos])));
    delete ppItems[pos];
    std::memmove(ppItems + pos, ppItems + pos + 1, sizeof(T*) * (ItemCount - pos - 1));
    ppItems[--ItemCount] = nullptr;
    return true;
  }

  bool Swap(int pos1, int pos2) {
    LOCK lock(*this);
    bool ok1 = ARVEXASSERT(pos1 >= 0 && pos1 < ItemCount, "pos1>=0 && pos1<this->ItemCount");
    bool ok2 = ARVEXASSERT(pos2 >= 0 && pos2 < ItemCount, "pos2>=0 && pos2<this->ItemCount");
    if (!ok1 || !ok2 || pos1 < 0 || pos1 >= ItemCount || pos2 < 0 || pos2 >= ItemCount) return false;
    T* held = ppItems[pos1];
    ppItems[pos1] = ppItems[pos2];
    ppItems[pos2] = held;
    return true;
  }

  void Clear() {
    LOCK lock(*this);
    for (int i = 0; i < ItemCount; ++i) delete ppItems[i];
    delete[] ppItems;
    ppItems = nullptr;
    ItemCount = 0;
    MaxItems = 0;
  }

  // Replaces all items at once, under one lock, with copies of items[order[i]]
  // (items[i] without an order): a table built in bulk takes no lock per item.
  void Assign(const T* items, const int* order, int count) {
    LOCK lock(*this);
    Clear();
    MaxItems = count > 0 ? count : 0;
    ppItems = new T*[MaxItems > 0 ? MaxItems : 1]();
    for (int i = 0; i < count; ++i) ppItems[i] = new T(items[order ? order[i] : i]);
    ItemCount = MaxItems;
  }

  // Range-for over the items of an array no other thread changes meanwhile.
  struct ITEMS {
    T* const* pAt;
    T& operator*() const { return **pAt; }
    ITEMS& operator++() {
      ++pAt;
      return *this;
    }
    bool operator!=(const ITEMS& other) const { return pAt != other.pAt; }
  };
  ITEMS begin() const { return ITEMS{ppItems}; }
  ITEMS end() const { return ITEMS{ppItems + ItemCount}; }

  bool Obtain() {
    pLock->Enter();
    return true;
  }
  bool Release() {
    pLock->Leave();
    return true;
  }

 protected:
  struct LOCK {
    DYNARRAY& Array;
    explicit LOCK(DYNARRAY& array) : Array(array) { Array.Obtain(); }
    ~LOCK() { Array.Release(); }
  };

  // At least the grow step, and a quarter of the present slots once that is
  // more: many additions then copy each slot pointer a bounded number of times.
  bool Grow() {
    if (!ARVEXASSERT(GrowStep > 0, "this->ItemCount<this->MaxItems") || GrowStep <= 0) return false;
    const int step = MaxItems / 4 > GrowStep ? MaxItems / 4 : GrowStep;
    T** slots = new T*[MaxItems + step]();
    if (ppItems) std::memcpy(slots, ppItems, sizeof(T*) * ItemCount);
    delete[] ppItems;
    ppItems = slots;
    MaxItems += step;
    return true;
  }

  void CopyFrom(const DYNARRAY& other) {
    LOCK lock(*this);
    Clear();
    DYNARRAY& source = const_cast<DYNARRAY&>(other);
    LOCK sourceLock(source);
    GrowStep = other.GrowStep;
    MaxItems = other.MaxItems > other.ItemCount ? other.MaxItems : other.ItemCount;
    ppItems = new T*[MaxItems > 0 ? MaxItems : 1]();
    for (int i = 0; i < other.ItemCount; ++i) ppItems[i] = new T(*other.ppItems[i]);
    ItemCount = other.ItemCount;
  }
};

// One copy of the string array's code for the whole program (stringarray.cpp).
extern template class DYNARRAY<STRING>;
