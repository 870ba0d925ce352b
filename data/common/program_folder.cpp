/*
 * Reads Linux's /proc/self/exe link; a failed lookup gives an empty path instead of an exception.
 */
#include "data/common/program_folder.h"

#include <system_error>

namespace kovirda::data {

std::filesystem::path ProgramFolder()
{
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    return failed ? std::filesystem::path() : program.parent_path();
}

}  // namespace kovirda::data
