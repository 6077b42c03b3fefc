#include "mxf/KlvLength.h"

#include <cstdio>
#include <iostream>

namespace klvutil {

const zarkit::Binary16 kReadFailed = {'K', 'L', 'V', ' ', 'r', 'e', 'a', 'd', ' ', 'f', 'a', 'i', 'l', 'e', 'd', 0};
const zarkit::Binary16 kBadLongForm = {'K', 'L', 'V', ' ', 'B', 'E', 'R', ' ', 'l', 'o', 'n', 'g', 'f', 'o', 'r', 'm'};

} // namespace klvutil

namespace {

[[noreturn]] void Raise(zarkit::ErrorHandler* handler, const zarkit::Binary16& id, const std::string& message)
{
    if (handler)
        handler->fatalError(id, message);
    throw klvutil::parse_error(message, id);
}

uint8_t ReadByte(std::istream& input, zarkit::ErrorHandler* handler)
{
    const int c = input.get();
    if (c == std::char_traits<char>::eof() || !input)
        Raise(handler, klvutil::kReadFailed, "unsuccessful read()");
    return static_cast<uint8_t>(c);
}

void Line(const char* kind, const zarkit::Binary16& id, const std::string& message)
{
    std::string line = kind;
    line.append(reinterpret_cast<const char*>(id.data()), id.size());
    line += ":" + message + "\n";
    std::cerr << line << std::flush;
}

} // namespace

BerLengthResult ReadBerLength(std::istream& input, zarkit::ErrorHandler* handler)
{
    BerLengthResult result;
    const uint8_t first = ReadByte(input, handler);
    if (first < 0x80) {
        result.length = first;
        result.form = 1;
        return result;
    }
    const unsigned n = first & 0x7F;
    if (n < 1 || n > 8) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", first);
        Raise(handler, klvutil::kBadLongForm, std::string("invalid BER long form - 0x") + hex);
    }
    for (unsigned i = 0; i < n; ++i)
        result.length = (result.length << 8) | ReadByte(input, handler);
    result.form = first;
    return result;
}

void ErrorLogger::warning(const zarkit::Binary16& id, const std::string& message)
{
    Line("Warning: ", id, message);
}

void ErrorLogger::error(const zarkit::Binary16& id, const std::string& message)
{
    Line("Error: ", id, message);
}

void ErrorLogger::fatalError(const zarkit::Binary16& id, const std::string& message)
{
    Line("Fatal: ", id, message);
}
