#pragma once
// Every message about the data file names it: as the user gave it, or, for the default
// adatok.dat, with the folder it was looked for in ("adatok.dat (in /home/anna)"), since a
// window started from the menu keeps its records in the home folder, not where the tool runs.

#include <string>

#include "data/common/place_error.h"

namespace kovirda::data {

[[nodiscard]] std::string DataFilePlace(const std::string &path);

// Runs `step`, which works on the data file at `path`; its I/O error comes back naming the file.
template <typename Step>
auto OnDataFile(const std::string &path, Step &&step)
{
    try {
        return step();
    } catch (const IoError &error) {
        throw PlaceError(DataFilePlace(path), error);
    }
}

}  // namespace kovirda::data
