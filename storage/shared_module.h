#pragma once
// A shared module loaded while the program runs (dlopen), for code whose libraries only some
// commands need: a program that never asks for the module never maps them.

#include <stdexcept>
#include <string>

namespace kovirda {

// Why a module could not be loaded, in the dynamic loader's words.
class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The address of `symbol` in the module at `path`, which is loaded, with everything it needs,
// and kept for the rest of the program's life. Raises ModuleError when the module cannot be
// loaded or lacks the symbol.
[[nodiscard]] void *ModuleSymbol(const std::string &path, const char *symbol);

}  // namespace kovirda
