// Small QuickTime files built byte by byte for the parser tests, and a
// media file that is the root of an atom tree over one of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "model/quicktime/QtAtom.h"
#include "model/tests/TempBytesFile.h"

namespace qttest {

inline std::string Be32(uint32_t value)
{
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(value >> (24 - 8 * i));
    return out;
}

inline std::string Be64(uint64_t value) { return Be32(uint32_t(value >> 32)) + Be32(uint32_t(value)); }

// An atom with a plain 8-byte header around its payload.
inline std::string Atom(const char* type, const std::string& payload = std::string())
{
    return Be32(uint32_t(8 + payload.size())) + std::string(type, 4) + payload;
}

inline std::string Atoms(std::initializer_list<std::string> parts)
{
    std::string out;
    for (const std::string& part : parts)
        out += part;
    return out;
}

using containertest::TempFile;

// A media file that is the root of its atom tree, as the file parser is.
class TreeFile : public CMediaFile, public CZtLumriQTFileElement
{
public:
    explicit TreeFile(std::shared_ptr<CIpeByteStream> stream) : CMediaFile(stream), m_stream(std::move(stream)) {}
    std::shared_ptr<CIpeByteStream> Stream() { return m_stream; }

private:
    std::shared_ptr<CIpeByteStream> m_stream;
};

// The bytes as a file and the tree over them.
struct Tree
{
    explicit Tree(const std::string& bytes)
        : file(bytes), root(std::make_shared<CIpeByteStream>(file.Path().c_str(), false))
    {
    }
    TempFile file;
    TreeFile root;
};

} // namespace qttest
