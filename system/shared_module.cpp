#include "system/shared_module.h"

#include <dlfcn.h>

namespace kovirda {
namespace {

std::string LoaderError()
{
    const char *reason = ::dlerror();
    return reason ? reason : "unknown error";
}

}  // namespace

SharedModule::SharedModule(const std::string &path)
    // Every symbol bound now, so that a missing library is told here and not in the middle of
    // a command. Never closed: what the module made lives as long as the program.
    : module_(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
{
    if (!module_)
        throw ModuleError(LoaderError());
}

void *SharedModule::FindSymbol(const char *symbol) const noexcept
{
    ::dlerror();
    return ::dlsym(module_, symbol);
}

void *SharedModule::Symbol(const char *symbol) const
{
    void *address = FindSymbol(symbol);
    if (!address)
        throw ModuleError(LoaderError());
    return address;
}

}  // namespace kovirda
