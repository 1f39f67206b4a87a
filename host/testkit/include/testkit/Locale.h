// A decimal-comma locale for the tests that hold readers and writers to the
// same bytes whatever locale the host sets.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

// Sets environment variables (a null value unsets one) for the life of the
// object, so that a test sees the locale it names whatever the runner's is;
// the earlier values come back on destruction.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, const char*>> values);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
};

// Generates de_DE.UTF-8 (decimal comma, '.' grouping) with localedef into a
// temporary LOCPATH and makes it the process's locale (setlocale LC_ALL, as a
// desktop host does); the previous locale and LOCPATH come back on
// destruction. Ok() is false, with the reason in Error(), where localedef or
// the locale sources are missing (scripts/setup installs them).
class DecimalCommaLocale {
public:
    DecimalCommaLocale();
    ~DecimalCommaLocale();
    DecimalCommaLocale(const DecimalCommaLocale&) = delete;
    DecimalCommaLocale& operator=(const DecimalCommaLocale&) = delete;

    bool Ok() const { return ok_; }
    const std::string& Error() const { return error_; }

private:
    std::string previousLocale_, previousLocPath_, folder_, error_;
    bool hadLocPath_ = false;
    bool ok_ = false;
};

} // namespace testkit
