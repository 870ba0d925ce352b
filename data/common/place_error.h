#pragma once
// An I/O error on a file other than the data file: the window's text for its code (or a
// library's words), after the name of the file it happened on with its control characters made
// visible, so the user can tell which file failed.

#include <stdexcept>
#include <string>

#include "rules/error_text.h"
#include "system/io_error.h"

namespace kovirda::data {

class PlaceError : public std::runtime_error {
public:
    PlaceError(const std::string &place, const IoError &error)
        : std::runtime_error(Visible(place) + ": " + error.what())
    {
    }
    // The same with a library's own words for what failed.
    PlaceError(const std::string &place, const std::string &reason)
        : std::runtime_error(Visible(place) + ": " + reason)
    {
    }
};

// Runs `step`, which calls the system on the file named by `place`; its I/O error comes back
// as that place's.
template <typename Step>
auto AtPlace(const std::string &place, Step &&step)
{
    try {
        return step();
    } catch (const IoError &error) {
        throw PlaceError(place, error);
    }
}

}  // namespace kovirda::data
