#include "data/common/data_file_place.h"

#include <memory>
#include <unistd.h>

#include "data/common/translation.h"
#include "storage/data_file.h"

namespace kovirda::data {

std::string DataFilePlace(const std::string &path)
{
    if (path != DataFileName)
        return path;
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    // "adatok.dat (in /home/anna)"
    return folder ? Format(_("%s (in %s)"), path, folder.get()) : path;
}

}  // namespace kovirda::data
