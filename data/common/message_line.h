#pragma once
// kovirda-data's one way to warn and to tell: a line of standard error that starts with the
// program's name, so that whoever reads it among other programs' lines knows whose it is. A file
// name in the message goes through Visible or Quoted, as PlaceError shows it in a failure.

#include <string>
#include <string_view>

#include "data/common/output_stream.h"

namespace kovirda::data {

// "kovirda-data: " + message + "\n".
[[nodiscard]] inline std::string MessageLine(std::string_view message)
{
    return "kovirda-data: " + std::string(message) + "\n";
}

// Writes the MessageLine of `message` to `errors`, standard error.
inline void Tell(OutputStream &errors, std::string_view message)
{
    errors.Write(MessageLine(message));
}

}  // namespace kovirda::data
