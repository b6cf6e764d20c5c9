// SPDX-License-Identifier: MIT
#include "history_placement.h"

#include <algorithm>

namespace {

// As near to `wanted` as keeps `length` within [low, high].
int within(int wanted, int length, int low, int high)
{
    // The upper limit is applied first and `low` last, so a length too long for the range starts
    // at `low`. `high` is inclusive: within 0 to 1919, a length of 400 wanted at 1700 starts at
    // 1520.
    return std::max(low, std::min(wanted, high + 1 - length));
}

} // namespace

QPoint PlaceBeside(const QRect &beside, const QSize &frame, const QRect &available)
{
    const int top = within(beside.top(), frame.height(), available.top(), available.bottom());
    const int left = within(beside.left(), frame.width(), available.left(), available.right());
    // QRect::right() is the last column inside, so a frame starting one past it ends at right() +
    // width.
    if (beside.right() + frame.width() <= available.right())
        return {beside.right() + 1, top};
    if (beside.left() - frame.width() >= available.left())
        return {beside.left() - frame.width(), top};
    if (beside.bottom() + frame.height() <= available.bottom())
        return {left, beside.bottom() + 1};
    if (beside.top() - frame.height() >= available.top())
        return {left, beside.top() - frame.height()};
    return {beside.right() + 1, top};
}
