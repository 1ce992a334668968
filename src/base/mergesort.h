// A stable sort of an index table, for the few places whose order depends on
// equal keys keeping their first order.
#pragma once

// Whether the item at index a goes strictly before the item at index b.
using SORTBEFORE = bool (*)(int a, int b, const void* context);

// Sorts order[0 .. count-1] (indexes into the caller's items) so that items
// with equal keys keep their relative order. False when no scratch space could
// be had; order is then unchanged.
bool StableSort(int* order, int count, SORTBEFORE before, const void* context);

// order filled with 0 .. count-1.
void IdentityOrder(int* order, int count);
