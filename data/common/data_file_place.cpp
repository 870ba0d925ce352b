/*
 * Adds the working folder to a path equal to DataFileName; other paths, or an empty folder name,
 * leave the path as given.
 */
#include "data/common/data_file_place.h"


#include "data/common/translation.h"
#include "storage/data_file.h"
#include "system/file_system.h"

namespace kovirda::data {

std::string DataFilePlace(const std::string &path)
{
    if (path != DataFileName)
        return path;
    const std::string folder = WorkingFolder();
    // "adatok.dat (in /home/anna)"
    return folder.empty() ? path : Format(_("%s (in %s)"), path, folder);
}

}  // namespace kovirda::data
