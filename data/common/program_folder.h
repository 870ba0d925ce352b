#pragma once
// Where the running program lies, so that it finds the files installed with it (its message
// catalogues, its modules) under whatever prefix it was installed, or in its build folder.

#include <filesystem>

namespace kovirda::data {

// The folder of the running program; empty when the system does not tell.
[[nodiscard]] std::filesystem::path ProgramFolder();

}  // namespace kovirda::data
