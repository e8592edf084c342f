// Introsort over 16-byte values. Every scan is bounded by the range, so an
// inconsistent comparison (a script comparator) gives some order but never
// steps outside the items.
#pragma once

#include <utility>

namespace array_sort_detail {

template <typename Before> void InsertionSort(RValue* items, int32_t count, Before& before)
{
    for (int32_t i = 1; i < count; ++i) {
        for (int32_t j = i; j > 0 && before(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
}

template <typename Before> void SiftDown(RValue* items, int32_t root, int32_t count, Before& before)
{
    for (;;) {
        int32_t child = 2 * root + 1;
        if (child >= count) return;
        if (child + 1 < count && before(items[child], items[child + 1])) ++child;
        if (!before(items[root], items[child])) return;
        std::swap(items[root], items[child]);
        root = child;
    }
}

template <typename Before> void HeapSort(RValue* items, int32_t count, Before& before)
{
    for (int32_t i = count / 2 - 1; i >= 0; --i) SiftDown(items, i, count, before);
    for (int32_t end = count - 1; end > 0; --end) {
        std::swap(items[0], items[end]);
        SiftDown(items, 0, end, before);
    }
}

template <typename Before> void IntroSort(RValue* items, int32_t count, int32_t depth, Before& before)
{
    while (count > 16) {
        if (depth-- == 0) return HeapSort(items, count, before);
        // Median of three to the front as the pivot.
        const int32_t mid = count / 2;
        if (before(items[mid], items[0])) std::swap(items[mid], items[0]);
        if (before(items[count - 1], items[0])) std::swap(items[count - 1], items[0]);
        if (before(items[count - 1], items[mid])) std::swap(items[count - 1], items[mid]);
        std::swap(items[0], items[mid]);
        int32_t i = 1;
        int32_t j = count - 1;
        for (;;) {
            while (i <= j && before(items[i], items[0])) ++i;
            while (j >= i && before(items[0], items[j])) --j;
            if (i >= j) break;
            std::swap(items[i++], items[j--]);
        }
        std::swap(items[0], items[j]);
        // Recurse into the smaller side, loop on the larger.
        if (j < count - 1 - j) {
            IntroSort(items, j, depth, before);
            items += j + 1;
            count -= j + 1;
        } else {
            IntroSort(items + j + 1, count - j - 1, depth, before);
            count = j;
        }
    }
    InsertionSort(items, count, before);
}

} // namespace array_sort_detail

template <typename Before> void Array_SortItems(RValue* items, int32_t count, Before before)
{
    int32_t depth = 0;
    for (int32_t n = count; n > 1; n >>= 1) depth += 2;
    array_sort_detail::IntroSort(items, count, depth, before);
}
