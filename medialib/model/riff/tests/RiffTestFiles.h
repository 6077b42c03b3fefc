// RIFF chunks built byte by byte for the AVI and WAV tests.
#pragma once

#include <cstdint>
#include <string>

#include "model/tests/TempBytesFile.h"

namespace rifftest {

using containertest::TempFile;

inline std::string Le32(uint32_t v)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(v >> (8 * i));
    return out;
}

inline std::string Le16(uint16_t v) { return Le32(v).substr(0, 2); }

// A chunk with its pad byte after an odd payload.
inline std::string Chunk(const char* id, const std::string& payload)
{
    return std::string(id, 4) + Le32(uint32_t(payload.size())) + payload +
           (payload.size() % 2 ? std::string(1, '\0') : std::string());
}

inline std::string List(const char* type, const std::string& body) { return Chunk("LIST", std::string(type, 4) + body); }
inline std::string Riff(const char* form, const std::string& body) { return Chunk("RIFF", std::string(form, 4) + body); }

} // namespace rifftest
