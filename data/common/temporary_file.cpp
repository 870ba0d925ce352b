/*
 * Opens nameless scratch files and builds the translated place name that a PlaceError shows when
 * opening fails.
 */
#include "data/common/temporary_file.h"

#include "data/common/place_error.h"
#include "data/common/translation.h"

namespace kovirda::data {

std::string TemporaryPlace()
{
    return Format(_("temporary file in %s"), TemporaryFolder());
}

Descriptor OpenTemporaryFile()
{
    return AtPlace(TemporaryPlace(), [] { return OpenScratchFile(); });
}

}  // namespace kovirda::data
