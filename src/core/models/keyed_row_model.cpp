#include "core/models/keyed_row_model.h"

#include <QHash>

namespace taliro {

namespace {

// The keys told apart: the second and later rows of one key get the key, a separator no id
// holds, and their number among the rows of that key.
std::vector<QString> distinctKeys(const std::vector<QString>& keys)
{
    QHash<QString, int> seen;
    std::vector<QString> distinct;
    distinct.reserve(keys.size());
    for (const QString& key : keys) {
        const int count = seen[key]++;
        distinct.push_back(count == 0 ? key : key + QChar(0x1f) + QString::number(count));
    }
    return distinct;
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

KeyedRowSteps middleSteps(const std::vector<QString>& oldKeys, const std::vector<QString>& newKeys);

}  // namespace

KeyedRowSteps keyedRowSteps(const std::vector<QString>& oldKeys,
                            const std::vector<QString>& newKeys)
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
    KeyedRowSteps steps = middleSteps(std::vector<QString>(oldKeys.begin() + qsizetype(prefix),
                                                           oldKeys.end() - qsizetype(suffix)),
                                      std::vector<QString>(newKeys.begin() + qsizetype(prefix),
                                                           newKeys.end() - qsizetype(suffix)));
    const int offset = int(prefix);
    for (auto& [first, last] : steps.removals) {
        first += offset;
        last += offset;
    }
    for (KeyedRowSteps::Move& move : steps.moves) {
        move.from += offset;
        move.destination += offset;
    }
    for (auto& [first, last] : steps.insertions) {
        first += offset;
        last += offset;
    }
    return steps;
}

namespace {

KeyedRowSteps middleSteps(const std::vector<QString>& oldKeys, const std::vector<QString>& newKeys)
{
    KeyedRowSteps steps;
    const std::vector<QString> before = distinctKeys(oldKeys);
    const std::vector<QString> after = distinctKeys(newKeys);
    QHash<QString, int> newRow;
    newRow.reserve(qsizetype(after.size()));
    for (int i = 0; i < int(after.size()); ++i)
        newRow.insert(after[size_t(i)], i);

    // Rows of records that left, from the back; what stays is known by its row in the new list.
    std::vector<int> gone;
    std::vector<int> current;  // the new row of each kept row, in the order they stand
    std::vector<bool> kept(after.size(), false);
    for (int i = 0; i < int(before.size()); ++i) {
        const auto found = newRow.constFind(before[size_t(i)]);
        if (found == newRow.constEnd()) {
            gone.push_back(i);
        } else {
            current.push_back(found.value());
            kept[size_t(found.value())] = true;
        }
    }
    const auto goneRuns = runs(gone);
    steps.removals.assign(goneRuns.rbegin(), goneRuns.rend());

    // The kept rows outside a longest run already in order move, in the order of the new list,
    // each to just after the kept row that precedes it there (already where it belongs).
    const std::vector<bool> stays = longestIncreasing(current);
    std::vector<bool> moves(after.size(), false);
    for (size_t i = 0; i < current.size(); ++i)
        moves[size_t(current[i])] = !stays[i];
    int previousKept = -1;  // the new row of the last kept row met in the new order
    const auto position = [&current](int row) {
        return int(std::find(current.begin(), current.end(), row) - current.begin());
    };
    for (int row = 0; row < int(after.size()); ++row) {
        if (!kept[size_t(row)])
            continue;
        if (moves[size_t(row)]) {
            const int from = position(row);
            const int destination = previousKept < 0 ? 0 : position(previousKept) + 1;
            if (destination != from && destination != from + 1) {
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
    for (int row = 0; row < int(after.size()); ++row) {
        if (!kept[size_t(row)])
            added.push_back(row);
    }
    steps.insertions = runs(added);
    return steps;
}

}  // namespace

}  // namespace taliro
