// Where this platform keeps the stand-ins for the system's own configuration:
// the Windows profile (WIN.INI), SYSTEM.INI and the registry file live in one
// folder, by default $XDG_CONFIG_HOME/hvcomponents (else
// $HOME/.config/hvcomponents). Tests and hosts may point it elsewhere.
#pragma once

#include <string>

#include <platform_base/platform_base_export.h>

namespace plat {

PLATFORM_API std::string ConfigFolder();
// An empty folder restores the default.
PLATFORM_API void SetConfigFolder(const std::string& folder);

// Creates the folder (for the owner only) when it does not exist yet.
PLATFORM_API bool EnsureConfigFolder();

// The folder that stands for the Windows folder (the configuration folder).
PLATFORM_API std::string WindowsFolder();
// The Windows profile: WIN.INI in the Windows folder.
PLATFORM_API std::string WindowsProfilePath();

} // namespace plat
