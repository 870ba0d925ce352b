#pragma once
// Which cells of a worksheet's rows held a value, kept while the rows are handed over before the
// sheet's merged areas are known (an .xlsx sheet lists them after its rows), so that its end can
// tell whether an area would have hidden one of them. Kept small: a mask of the columns read a
// row, one bit standing for the last of them and every column past it, in runs of following rows
// alike, as a sheet's records mostly are.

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
    // Far more runs than a sheet of records has; past them, or where the rows do not come in the
    // order of their lines, what they held is no longer known.
    static constexpr std::size_t MostRuns = 65'536;

    struct Run {
        std::int64_t First, Last;  // its lines, one after another
        std::uint64_t Mask;
    };

    std::vector<Run> runs_;
    bool unknown_ = false;
};

}  // namespace kovirda::data
