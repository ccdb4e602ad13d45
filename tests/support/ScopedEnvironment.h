#pragma once

// Test helper: sets (or, with a null value, removes) an environment variable
// for one scope and puts the previous value back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

namespace kxtest
{
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* nameIn, const char* value) : name (nameIn)
    {
        if (const char* old = std::getenv (name.c_str()))
            previous = std::string (old);

        if (value != nullptr)
            setenv (name.c_str(), value, 1);
        else
            unsetenv (name.c_str());
    }

    ~ScopedEnvironment()
    {
        if (previous)
            setenv (name.c_str(), previous->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};
} // namespace kxtest
