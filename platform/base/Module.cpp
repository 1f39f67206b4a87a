/*
 * Maps an address to the base of the loaded image containing it, and such a base to its file name,
 * through dladdr.
 */
#include <platform/base/Module.h>

#include <dlfcn.h>

namespace plat {

ModuleHandle ModuleFromAddress(const void* address) {
    Dl_info info{};
    if (address == nullptr || dladdr(address, &info) == 0)
        return nullptr;
    return info.dli_fbase;
}

std::string ModuleFileName(ModuleHandle module) {
    Dl_info info{};
    if (module == nullptr || dladdr(module, &info) == 0 || info.dli_fname == nullptr)
        return {};
    return info.dli_fname;
}

} // namespace plat
