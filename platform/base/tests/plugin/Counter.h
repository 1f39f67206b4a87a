// A count kept in the environment, so that it outlives the module that
// raises it and the test can read it.
#pragma once

#include <cstdlib>
#include <string>

inline void RaiseCount(const char* name) {
    const char* value = std::getenv(name);
    int count = value ? std::atoi(value) : 0;
    setenv(name, std::to_string(count + 1).c_str(), 1);
}
