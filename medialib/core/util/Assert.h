// Checks that name the state that should hold; a failed check throws.
// Shared by the media file library and the XAVC encoder library, which both
// report "assertion failure: <what should have held>" to their callers.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace util {

class assertion_failure : public std::exception {
public:
    explicit assertion_failure(const std::string& description)
        : m_text("assertion failure: " + description) {}
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
};

// Does nothing when the condition holds; otherwise throws assertion_failure
// whose text names the condition ("is absolute", "successful allocation").
inline void Assert(bool condition, const std::string& description)
{
    if (!condition)
        throw assertion_failure(description);
}

inline void Assert(bool condition, const char* description)
{
    if (!condition)
        throw assertion_failure(description);
}

} // namespace util
