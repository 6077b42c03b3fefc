// BER-coded KLV lengths read from a stream, the error such reads raise, and
// the kit error handler that writes the kit's warnings and errors to the
// standard error stream.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <istream>
#include <string>

#include "ZarkitHandlers.h"

namespace klvutil {

class parse_error : public std::exception
{
public:
    parse_error(std::string message, const zarkit::Binary16& id) : m_message(std::move(message)), m_id(id) {}
    const char* what() const noexcept override { return m_message.c_str(); }
    const zarkit::Binary16& id() const { return m_id; }

private:
    std::string m_message;
    zarkit::Binary16 m_id;
};

// Identifiers of the two kinds of failure.
extern const zarkit::Binary16 kReadFailed;
extern const zarkit::Binary16 kBadLongForm;

} // namespace klvutil

struct BerLengthResult
{
    uint64_t length = 0;
    // 1 for the short form, else the first length byte (0x81 to 0x88).
    uint8_t form = 0;
};

// Throws klvutil::parse_error; a given handler hears of it first as fatal.
BerLengthResult ReadBerLength(std::istream& input, zarkit::ErrorHandler* handler = nullptr);

class ErrorLogger : public zarkit::ErrorHandler
{
public:
    void warning(const zarkit::Binary16& id, const std::string& message) override;
    void error(const zarkit::Binary16& id, const std::string& message) override;
    void fatalError(const zarkit::Binary16& id, const std::string& message) override;
};
