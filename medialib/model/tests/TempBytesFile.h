// Bytes written to a temporary file of their own, removed with the object:
// the small hand-built files of the container parser tests.
#pragma once

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "IpeByteStream.h"

namespace containertest {

class TempFile
{
public:
    explicit TempFile(const std::string& bytes)
    {
        char name[] = "/tmp/kuvo-container-XXXXXX";
        const int fd = ::mkstemp(name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        m_path = name;
        std::ofstream(m_path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Name() const { return m_path; }
    std::u16string Path() const { return std::u16string(m_path.begin(), m_path.end()); }
    std::shared_ptr<CIpeByteStream> Stream() const { return std::make_shared<CIpeByteStream>(Path().c_str(), false); }

private:
    std::string m_path;
};

} // namespace containertest
