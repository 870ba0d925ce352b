#pragma once
// Which cells of a worksheet's rows held a value, kept while the rows are handed over before the
// sheet's merged areas are known (an .xlsx sheet lists them after its rows), so that its end can
// tell whether an area would have hidden one of them. Kept small: a mask of the columns read a
// row, one bit standing for the last of them and every column past it, in runs of following rows
// alike, as a sheet's records mostly are. Past a bound on the runs, those in the middle are
// joined in pairs, each standing for the cells of either over the lines of both: what it says
// may be more than the rows held, never less.

#include <cstdint>
#include <vector>

namespace kovirda::data {

// A merged area, "B6:C6": its first and last rows and columns, counted from 1 and 0.
struct MergedArea {
    std::int64_t Top, Bottom, Left, Right;
};

class FilledCells {
public:
    // The columns from `left` to `right` (from 0) as a mask's bits.
    [[nodiscard]] static std::uint64_t Columns(std::int64_t left, std::int64_t right);

    // A row handed over, at `line`, whose cells in the columns of `mask` held a value.
    void Add(std::int64_t line, std::uint64_t mask);
    [[nodiscard]] bool Empty() const { return runs_.empty() && !unknown_; }
    // Whether one of `areas` covers a cell that held a value, other than its first; true too
    // where that is no longer known.
    [[nodiscard]] bool HiddenUnder(const std::vector<MergedArea> &areas) const;

private:
    // 384 KiB of runs at most. Where the rows do not come in the order of their lines, what they
    // held is no longer known.
    static constexpr std::size_t MostRuns = 16'384;

    struct Run {
        std::int64_t First, Last;  // its lines, one after another
        std::uint64_t Mask;
    };

    // Joins the runs past the first quarter and before the last in pairs: a merged area is most
    // often a title above the records or a total below them, where the runs stay exact.
    void Coarsen();

    std::vector<Run> runs_;
    bool unknown_ = false;
};

}  // namespace kovirda::data
