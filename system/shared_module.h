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

// The module at `path`, loaded with everything it needs and kept for the rest of the program's
// life. Raises ModuleError when it cannot be loaded.
class SharedModule {
public:
    explicit SharedModule(const std::string &path);

    // The address of `symbol` in the module; null where it has none.
    [[nodiscard]] void *FindSymbol(const char *symbol) const noexcept;
    // The same, raising ModuleError where it has none.
    [[nodiscard]] void *Symbol(const char *symbol) const;

private:
    void *module_;
};

}  // namespace kovirda
