// The shared read-ahead reader: one per exact path, counted users, reads
// served from its window, the end of the file; the stream dump file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "model/BufferedFileReader.h"

namespace {

std::string TempFile(const std::string& name, size_t size)
{
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
}

_KuString Wide(const std::string& s)
{
    return _KuString(std::u16string(s.begin(), s.end()));
}

uint8_t ByteAt(size_t i)
{
    return uint8_t(i * 7 + i / 251);
}

} // namespace

TEST(BufferedFileReader, OneCountedReaderPerExactPath)
{
    const std::string path = TempFile("shared.ts", 1000);
    std::string upper = path;
    upper.replace(upper.rfind("shared"), 6, "SHARED");
    BufferedFileReaderCache cache;
    BufferedFileReader *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_EQ(KU_S_OK, cache.Acquire(&a, Wide(path)));
    ASSERT_EQ(KU_S_OK, cache.Acquire(&b, Wide(path)));
    EXPECT_EQ(a, b);
    EXPECT_EQ(2, a->Users());
    // Another letter case is another reader (which finds no file here).
    EXPECT_NE(KU_S_OK, cache.Acquire(&c, Wide(upper)));
    EXPECT_NE(a, c);
    EXPECT_EQ(KU_S_OK, a->Release());
    EXPECT_TRUE(a->IsOpen());
    EXPECT_EQ(KU_S_OK, a->Release());
    EXPECT_FALSE(a->IsOpen());
    EXPECT_EQ(KU_S_OK, a->Release());
    EXPECT_EQ(0, a->Users());
    uint64_t size = 0;
    EXPECT_EQ(KU_E_UNEXPECTED, a->GetFileSize(&size));
    std::remove(path.c_str());
}

TEST(BufferedFileReader, ReadsComeFromTheWindowUntilItEnds)
{
    const size_t total = 0x30000 + 100;
    const std::string path = TempFile("window.ts", total);
    BufferedFileReaderCache cache;
    BufferedFileReader* reader = nullptr;
    ASSERT_EQ(KU_S_OK, cache.Acquire(&reader, Wide(path)));
    uint64_t size = 0;
    ASSERT_EQ(KU_S_OK, reader->GetFileSize(&size));
    EXPECT_EQ(total, size);

    std::vector<uint8_t> buffer(0x20000);
    uint32_t read = 0;
    ASSERT_EQ(KU_S_OK, reader->ReadAt(0, buffer.data(), 188, &read));
    EXPECT_EQ(188u, read);
    // Bytes changed on disk after the window was filled are not seen while
    // the window serves the read.
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(188);
        f.put(char(ByteAt(188) ^ 0xFF));
    }
    ASSERT_EQ(KU_S_OK, reader->ReadAt(188, buffer.data(), 188, &read));
    EXPECT_EQ(188u, read);
    EXPECT_EQ(ByteAt(188), buffer[0]);
    EXPECT_EQ(ByteAt(375), buffer[187]);

    // The byte after the window, and a range larger than the window.
    ASSERT_EQ(KU_S_OK, reader->ReadAt(BufferedFileReader::kWindowSize, buffer.data(), 4, &read));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(ByteAt(BufferedFileReader::kWindowSize), buffer[0]);
    ASSERT_EQ(KU_S_OK, reader->ReadAt(0, buffer.data(), 0x20000, &read));
    EXPECT_EQ(BufferedFileReader::kWindowSize, read);
    EXPECT_EQ(ByteAt(188) ^ 0xFF, buffer[188]);
    // Across the end of the file, and past it.
    ASSERT_EQ(KU_S_OK, reader->ReadAt(total - 10, buffer.data(), 50, &read));
    EXPECT_EQ(10u, read);
    EXPECT_EQ(ByteAt(total - 1), buffer[9]);
    EXPECT_EQ(KU_S_FALSE, reader->ReadAt(total + 5, buffer.data(), 50, &read));
    EXPECT_EQ(0u, read);
    reader->Release();
    std::remove(path.c_str());
}

TEST(StreamDumpFile, WritesOnlyWhenOpen)
{
    StreamDumpFile dump;
    uint32_t written = 0;
    EXPECT_EQ(KU_E_UNEXPECTED, dump.Write(nullptr, 0, &written));
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    EXPECT_EQ(KU_E_UNEXPECTED, dump.Write(bytes, sizeof bytes, &written));
    EXPECT_EQ(KU_E_INVALIDARG, dump.Open(nullptr));
    const std::string path = ::testing::TempDir() + "/" + std::to_string(getpid()) + "-dump.es";
    ASSERT_EQ(KU_S_OK, dump.Open(Wide(path).c_str()));
    EXPECT_EQ(KU_E_INVALIDARG, dump.Write(bytes, 0, &written));
    ASSERT_EQ(KU_S_OK, dump.Write(bytes, sizeof bytes, &written));
    EXPECT_EQ(5u, written);
    ASSERT_EQ(KU_S_OK, dump.Seek(1));
    ASSERT_EQ(KU_S_OK, dump.Write(bytes + 4, 1, &written));
    uint64_t at = 0;
    ASSERT_EQ(KU_S_OK, dump.Tell(&at));
    EXPECT_EQ(2u, at);
    ASSERT_EQ(KU_S_OK, dump.Close());
    std::ifstream in(path, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string("\x01\x05\x03\x04\x05", 5), back);
    std::remove(path.c_str());
}
