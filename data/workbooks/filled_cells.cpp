/*
 * Remembers which columns are filled on which lines of a sheet, as runs of consecutive lines with
 * one column mask, and tells whether merged areas hide any of those cells. Lines must be added in
 * ascending order; otherwise the runs are dropped and any merged area gets a cautious yes. The
 * number of runs is bounded by joining some, which can mark too many cells as filled but never too
 * few.
 */
#include "data/workbooks/filled_cells.h"

#include <algorithm>
#include <array>

namespace kovirda::data {

// Bit 63 stands for column 63 and all beyond it. Columns(2, 4) gives 31 & ~3 = 28, bits 2 to 4. A
// `to` of 63 is handled apart because shifting a 64-bit value by 64 is undefined.
std::uint64_t FilledCells::Columns(std::int64_t left, std::int64_t right)
{
    if (left > right)
        return 0;
    const std::int64_t from = std::min<std::int64_t>(left, 63), to = std::min<std::int64_t>(right, 63);
    const std::uint64_t upTo = to == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (to + 1)) - 1;
    return upTo & ~((std::uint64_t{1} << from) - 1);
}

void FilledCells::Add(std::int64_t line, std::uint64_t mask)
{
    if (unknown_)
        return;
    if (!runs_.empty() && line == runs_.back().Last + 1 && mask == runs_.back().Mask) {
        runs_.back().Last = line;
        return;
    }
    if (!runs_.empty() && line <= runs_.back().Last) {
        unknown_ = true;
        runs_ = {};
        return;
    }
    if (runs_.size() == MostRuns)
        Coarsen();
    runs_.push_back({line, line, mask});
}

// The first and last quarters stay as they are; between them neighbours are joined in pairs, masks
// united and any lines in the gap included. Of 8 runs, the middle 4 would become 2.
void FilledCells::Coarsen()
{
    const std::size_t from = MostRuns / 4, to = runs_.size() - MostRuns / 4;
    std::size_t kept = from;
    for (std::size_t i = from; i < to; i += 2) {
        Run run = runs_[i];
        if (i + 1 < to) {
            run.Last = runs_[i + 1].Last;
            run.Mask |= runs_[i + 1].Mask;
        }
        runs_[kept++] = run;
    }
    for (std::size_t i = to; i < runs_.size(); ++i)
        runs_[kept++] = runs_[i];
    runs_.resize(kept);
}

bool FilledCells::HiddenUnder(const std::vector<MergedArea> &areas) const
{
    if (areas.empty() || Empty())
        return false;
    if (unknown_)
        return true;
    // Down the sheet, counting for each column the areas that hide its cells: in an area's first
    // row the columns right of its first, in the rows below all of its columns.
    struct Change {
        std::int64_t Line;
        std::uint64_t Mask;
        int Step;
    };
    std::vector<Change> changes;
    for (const MergedArea &area : areas) {
        if (const std::uint64_t top = Columns(area.Left + 1, area.Right); top != 0) {
            changes.push_back({area.Top, top, 1});
            changes.push_back({area.Top + 1, top, -1});
        }
        if (area.Bottom > area.Top) {
            const std::uint64_t all = Columns(area.Left, area.Right);
            changes.push_back({area.Top + 1, all, 1});
            changes.push_back({area.Bottom + 1, all, -1});
        }
    }
    // The order within one line is free: all its changes are made before the line is tested, and a
    // count may dip below zero meanwhile.
    std::sort(changes.begin(), changes.end(), [](const Change &a, const Change &b) { return a.Line < b.Line; });
    std::array<std::int64_t, 64> hiding{};  // by column
    std::uint64_t hidden = 0;                 // the columns hidden from the line reached
    std::size_t next = 0;                     // the first change not made
    for (const Run &run : runs_) {
        for (std::int64_t line = run.First; line <= run.Last;) {
            for (; next < changes.size() && changes[next].Line <= line; ++next) {
                for (std::uint64_t bits = changes[next].Mask; bits != 0; bits &= bits - 1) {
                    const int column = __builtin_ctzll(bits);
                    hiding[column] += changes[next].Step;
                    hidden = hiding[column] > 0 ? hidden | (std::uint64_t{1} << column)
                                                : hidden & ~(std::uint64_t{1} << column);
                }
            }
            if ((hidden & run.Mask) != 0)
                return true;
            // Nothing changes any more, so the rest of this run would test the same.
            if (next == changes.size())
                break;
            line = changes[next].Line;  // where the hidden columns change next, in this run or past it
        }
    }
    return false;
}

}  // namespace kovirda::data
