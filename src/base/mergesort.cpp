// Bottom-up merge sort over int indexes: one function for every caller, so
// the program carries no sort template per item type.
#include "base/mergesort.h"

#include <cstring>
#include <new>

namespace {

// Short runs are sorted in place first: fewer merge passes, no scratch for tiny tables.
constexpr int RUN = 8;

void InsertionSort(int* order, int count, SORTBEFORE before, const void* context) {
  for (int i = 1; i < count; ++i) {
    const int item = order[i];
    int k = i;
    for (; k > 0 && before(item, order[k - 1], context); --k) order[k] = order[k - 1];
    order[k] = item;
  }
}

// Merges from[0 .. middle) and from[middle .. count) into to; on a tie the left run wins.
void Merge(const int* from, int middle, int count, int* to, SORTBEFORE before, const void* context) {
  int left = 0, right = middle, out = 0;
  while (left < middle && right < count)
    to[out++] = before(from[right], from[left], context) ? from[right++] : from[left++];
  while (left < middle) to[out++] = from[left++];
  while (right < count) to[out++] = from[right++];
}

}  // namespace

void IdentityOrder(int* order, int count) {
  for (int i = 0; i < count; ++i) order[i] = i;
}

bool StableSort(int* order, int count, SORTBEFORE before, const void* context) {
  if (count < 2) return true;
  for (int start = 0; start < count; start += RUN)
    InsertionSort(order + start, count - start < RUN ? count - start : RUN, before, context);
  if (count <= RUN) return true;
  int* scratch = new (std::nothrow) int[count];
  if (!scratch) return false;
  int* from = order;
  int* to = scratch;
  for (int width = RUN; width < count; width *= 2) {
    for (int start = 0; start < count; start += 2 * width) {
      const int rest = count - start;
      const int length = rest < 2 * width ? rest : 2 * width;
      Merge(from + start, rest < width ? rest : width, length, to + start, before, context);
    }
    int* held = from;
    from = to;
    to = held;
  }
  if (from != order) std::memcpy(order, from, sizeof(int) * count);
  delete[] scratch;
  return true;
}
