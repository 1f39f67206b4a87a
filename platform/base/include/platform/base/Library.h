// Loading modules at run time, finding files on the search path, and the
// delay-load hooks.
//
// A module named "NAME.DLL" (or "NAME" without an extension) is the file
// NAME.so, matched ignoring case; a name with another extension is taken as
// it is. A bare module name is looked up in the loading module's folder, its
// parent folder, then the system library path (the absolute entries of
// LD_LIBRARY_PATH, then the standard library folders); never in the current
// folder. Module handles are load addresses, the same values
// ModuleFromAddress gives.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <platform/base/Module.h>
#include <platform_base/platform_base_export.h>

namespace plat {

// The program's own file.
PLATFORM_API std::string ProgramFileName();

// The file name of a module (null: the program) into out[size]. Returns the
// length; size when the name was cut (out is still terminated); 0 when the
// module is unknown.
PLATFORM_API uint32_t GetModuleFileName(ModuleHandle module, char* out, uint32_t size);

// Whether a file name is a module's ("x.dll" or "x.so").
PLATFORM_API bool IsModuleName(const std::string& name);

// The module file for `name` in `folder`, or empty.
PLATFORM_API std::string FindModuleInFolder(const std::string& folder, const std::string& name);

// The folders a module name is looked for in after the loading module's own:
// the absolute entries of LD_LIBRARY_PATH, the folders the host added, then
// the system's library folders.
PLATFORM_API std::vector<std::string> LibrarySearchPath();

// Adds an absolute folder to the library search path, once (a relative one
// is refused: it would mean the current folder). Hosts add the plug-in folder
// their profile names, where an installed tree keeps the plug-ins apart from
// the libraries.
PLATFORM_API bool AddLibraryFolder(const std::string& folder);

// Loads a module by bare name (searched as above, from the folder of
// `requester`, null for the program) or by absolute path. Null on failure,
// with LastLoadError saying why and the thread's last error set:
// ERROR_MOD_NOT_FOUND when the module is missing or cannot be mapped,
// ERROR_DLL_INIT_FAILED when its attach function refused (ModuleEntry.h).
// Loading a module again counts the load without attaching it again.
PLATFORM_API ModuleHandle LoadModule(const char* name, ModuleHandle requester);
// Undoes one load; the last one runs the module's detach function, then
// unmaps it. False (ERROR_INVALID_HANDLE) for a module not loaded here.
PLATFORM_API bool FreeModule(ModuleHandle module);
// The platform's names: a module loaded from the program's search order.
PLATFORM_API ModuleHandle LoadLibrary(const char* name);
PLATFORM_API bool FreeLibrary(ModuleHandle module);
// Null with ERROR_PROC_NOT_FOUND for a missing symbol, ERROR_MOD_NOT_FOUND
// for an unknown module.
PLATFORM_API void* GetProcAddress(ModuleHandle module, const char* symbol);
PLATFORM_API std::string LastLoadError();

// Searches a file: first the program's folder, then, for a module name, the
// system library path, and for any other file the absolute entries of PATH.
// Writes the full path into out[size]; returns its length, 0 when not found
// or when the path does not fit.
PLATFORM_API uint32_t SearchPath(const char* fileName, char* out, uint32_t size);

// Delay loading: a library that an owner module takes on first use.
// The standard notify hook takes the library from the owner's folder, its
// parent folder, then the search path; the standard failure hook shows
// "Can't locate/load " and the name in a box titled "Error".
PLATFORM_API ModuleHandle DelayLoadNotifyHook(ModuleHandle owner, const char* name);
PLATFORM_API void DelayLoadFailureHook(ModuleHandle owner, const char* name);
// Installs the standard hooks for an owner module.
PLATFORM_API void SetDelayLoadHooks(ModuleHandle owner);
PLATFORM_API bool HasDelayLoadHooks(ModuleHandle owner);
// What a delay-loaded call does on first use: the owner's notify hook, else
// the plain library path; on failure the owner's failure hook. Null when the
// library cannot be had.
PLATFORM_API ModuleHandle DelayLoadModule(ModuleHandle owner, const char* name);

} // namespace plat
