#include "storage/shared_module.h"

#include <dlfcn.h>

namespace kovirda {
namespace {

std::string LoaderError()
{
    const char *reason = ::dlerror();
    return reason ? reason : "unknown error";
}

}  // namespace

void *ModuleSymbol(const std::string &path, const char *symbol)
{
    // Every symbol bound now, so that a missing library is told here and not in the middle of
    // a command. Never closed: what the module made lives as long as the program.
    void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        throw ModuleError(LoaderError());
    ::dlerror();
    void *address = ::dlsym(module, symbol);
    if (!address)
        throw ModuleError(LoaderError());
    return address;
}

}  // namespace kovirda
