#include "core/models/keyed_row_model.h"

#include <QHash>

#include <span>

namespace taliro {

namespace {

// The row in `newKeys` of each row of `oldKeys`, -1 for a key not listed there any more. Rows
// of one key are paired in their order: the first with the first, the second with the second.
std::vector<int> newRows(std::span<const QString> oldKeys, std::span<const QString> newKeys)
{
    struct Rows
    {
        int next = -1;  // the first row of the key not paired yet
        int last = -1;
    };
    QHash<QString, Rows> byKey;
    byKey.reserve(qsizetype(newKeys.size()));
    std::vector<int> following(newKeys.size(), -1);  // the next row of the same key
    for (int i = 0; i < int(newKeys.size()); ++i) {
        Rows& rows = byKey[newKeys[size_t(i)]];
        if (rows.last < 0)
            rows.next = i;
        else
            following[size_t(rows.last)] = i;
        rows.last = i;
    }
    std::vector<int> paired;
    paired.reserve(oldKeys.size());
    for (const QString& key : oldKeys) {
        const auto found = byKey.find(key);
        if (found == byKey.end() || found->next < 0) {
            paired.push_back(-1);
        } else {
            paired.push_back(found->next);
            found->next = following[size_t(found->next)];
        }
    }
    return paired;
}

// Runs of consecutive numbers in the ascending `rows`, as first and last.
std::vector<std::pair<int, int>> runs(const std::vector<int>& rows)
{
    std::vector<std::pair<int, int>> result;
    for (int row : rows) {
        if (!result.empty() && result.back().second == row - 1)
            result.back().second = row;
        else
            result.emplace_back(row, row);
    }
    return result;
}

// Which entries of `values` (distinct) form a longest strictly increasing subsequence.
std::vector<bool> longestIncreasing(const std::vector<int>& values)
{
    const int n = int(values.size());
    std::vector<int> tails;  // index into values of the smallest tail of each length
    std::vector<int> previous(size_t(n), -1);
    for (int i = 0; i < n; ++i) {
        const auto at = std::lower_bound(
            tails.begin(), tails.end(), values[size_t(i)],
            [&values](int index, int value) { return values[size_t(index)] < value; });
        if (at != tails.begin())
            previous[size_t(i)] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> kept(size_t(n), false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[size_t(i)])
        kept[size_t(i)] = true;
    return kept;
}

KeyedRowSteps middleSteps(std::span<const QString> oldKeys, std::span<const QString> newKeys,
                          int maxMoves);

}  // namespace

KeyedRowSteps keyedRowSteps(const std::vector<QString>& oldKeys,
                            const std::vector<QString>& newKeys, int maxMoves)
{
    // The rows that stand alike at the start and at the end stay where they are: only the part
    // between them is looked at (a refresh mostly changes little, and large lists stay cheap).
    const std::size_t oldCount = oldKeys.size();
    const std::size_t newCount = newKeys.size();
    std::size_t prefix = 0;
    while (prefix < oldCount && prefix < newCount && oldKeys[prefix] == newKeys[prefix])
        ++prefix;
    std::size_t suffix = 0;
    while (suffix < oldCount - prefix && suffix < newCount - prefix
           && oldKeys[oldCount - 1 - suffix] == newKeys[newCount - 1 - suffix])
        ++suffix;
    KeyedRowSteps steps = middleSteps(
        std::span<const QString>(oldKeys).subspan(prefix, oldCount - prefix - suffix),
        std::span<const QString>(newKeys).subspan(prefix, newCount - prefix - suffix), maxMoves);
    const int offset = int(prefix);
    for (auto& [first, last] : steps.removals) {
        first += offset;
        last += offset;
    }
    for (KeyedRowSteps::Move& move : steps.moves) {
        move.from += offset;
        move.destination += offset;
    }
    steps.reorderFirst = offset;
    for (auto& [first, last] : steps.insertions) {
        first += offset;
        last += offset;
    }
    return steps;
}

namespace {

// The place among the kept rows of the new list of each kept row, in the order they stand:
// `newRows` holds their rows in the new list, `kept` tells which rows of the new list are kept.
std::vector<int> keptOrder(const std::vector<int>& newRows, const std::vector<bool>& kept)
{
    std::vector<int> place(kept.size(), 0);
    int count = 0;
    for (size_t row = 0; row < kept.size(); ++row) {
        place[row] = count;
        if (kept[row])
            ++count;
    }
    std::vector<int> order;
    order.reserve(newRows.size());
    for (int row : newRows)
        order.push_back(place[size_t(row)]);
    return order;
}

KeyedRowSteps middleSteps(std::span<const QString> oldKeys, std::span<const QString> newKeys,
                          int maxMoves)
{
    KeyedRowSteps steps;
    const std::vector<int> paired = newRows(oldKeys, newKeys);

    // Rows of records that left, from the back; what stays is known by its row in the new list.
    std::vector<int> gone;
    std::vector<int> current;  // the new row of each kept row, in the order they stand
    current.reserve(paired.size());
    std::vector<bool> kept(newKeys.size(), false);
    for (int i = 0; i < int(paired.size()); ++i) {
        const int row = paired[size_t(i)];
        if (row < 0) {
            gone.push_back(i);
        } else {
            current.push_back(row);
            kept[size_t(row)] = true;
        }
    }
    const auto goneRuns = runs(gone);
    steps.removals.assign(goneRuns.rbegin(), goneRuns.rend());

    // The kept rows outside a longest run already in order move, in the order of the new list,
    // each to just after the kept row that precedes it there (already where it belongs). Each
    // move is found in a pass over the kept rows, so past `maxMoves` moves the kept rows are
    // re-ordered at once instead: every one goes to its place among the kept rows of the new
    // list, which is a single pass.
    const std::vector<bool> stays = longestIncreasing(current);
    std::vector<bool> moves(newKeys.size(), false);
    for (size_t i = 0; i < current.size(); ++i)
        moves[size_t(current[i])] = !stays[i];
    const std::vector<int> order = current;
    int previousKept = -1;  // the new row of the last kept row met in the new order
    const auto position = [&current](int row) {
        return int(std::find(current.begin(), current.end(), row) - current.begin());
    };
    for (int row = 0; row < int(newKeys.size()); ++row) {
        if (!kept[size_t(row)])
            continue;
        if (moves[size_t(row)]) {
            const int from = position(row);
            const int destination = previousKept < 0 ? 0 : position(previousKept) + 1;
            if (destination != from && destination != from + 1) {
                if (int(steps.moves.size()) == maxMoves) {
                    steps.moves.clear();
                    steps.reorder = keptOrder(order, kept);
                    break;
                }
                steps.moves.push_back({from, destination});
                const auto at = current.begin() + from;
                if (destination > from)
                    std::rotate(at, at + 1, current.begin() + destination);
                else
                    std::rotate(current.begin() + destination, at, at + 1);
            }
        }
        previousKept = row;
    }

    std::vector<int> added;
    for (int row = 0; row < int(newKeys.size()); ++row) {
        if (!kept[size_t(row)])
            added.push_back(row);
    }
    steps.insertions = runs(added);
    return steps;
}

}  // namespace

}  // namespace taliro
