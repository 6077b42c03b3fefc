#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include "IpeByteStream.h"
#include "fs/FileSystem.h"
#include "fs/KuFileOperations.h"
#include "fs/KuPath.h"
#include "streams/IpeFileHandle.h"
#include "streams/OpenByteStream.h"

namespace fs = std::filesystem;

namespace {

// Byte n of a fixture file.
uint8_t PatternByte(int64_t n)
{
    return static_cast<uint8_t>((n * 7 + n / 251) & 0xFF);
}

class ByteStreamTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("kufileio-streams-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        IpeSetLengthCachePeriod(std::chrono::seconds(3));
        fs::remove_all(m_folder);
    }

    fs::path MakeFile(const std::string& name, int64_t size)
    {
        const fs::path file = m_folder / fs::u8path(name);
        std::ofstream out(file, std::ios::binary);
        for (int64_t n = 0; n < size; ++n)
            out.put(static_cast<char>(PatternByte(n)));
        return file;
    }

    // Overwrites bytes on disk behind the stream's back, so a read shows
    // whether it came from the cache or from the file.
    static void Overwrite(const fs::path& file, int64_t offset, int64_t count, uint8_t value)
    {
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(offset);
        for (int64_t n = 0; n < count; ++n)
            out.put(static_cast<char>(value));
    }

    static std::vector<uint8_t> Read(CIpeByteStream& stream, int64_t position, int64_t count, bool bypass = false)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(count), 0);
        stream.seekg(position);
        stream.read(bytes.data(), count, bypass);
        bytes.resize(static_cast<size_t>(std::max<int64_t>(stream.gcount(), 0)));
        return bytes;
    }

    fs::path m_folder;
};

} // namespace

TEST_F(ByteStreamTest, ReadsDeliverTheFileBytesAtAnyPosition)
{
    const fs::path file = MakeFile("clip-\xC3\xBC.bin", 100000);
    CIpeByteStream stream(file.u16string().c_str(), false);
    ASSERT_TRUE(stream.is_open());
    EXPECT_TRUE(stream.IsFileBased());
    EXPECT_FALSE(stream.IsIpeMS());
    EXPECT_EQ(stream.getPath(), file.u16string());
    EXPECT_EQ(stream.getStreamSize(), 100000);

    // Small cached reads, a read across two blocks, a large direct read.
    struct Case { int64_t position, count; bool bypass; };
    const Case cases[] = {{0, 10, false}, {16380, 10, false}, {16000, 9000, false}, {1, 40000, false},
                          {50000, 100, true}, {99990, 10, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << "+" << c.count);
        const std::vector<uint8_t> bytes = Read(stream, c.position, c.count, c.bypass);
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), c.count);
        for (int64_t n = 0; n < c.count; ++n)
            ASSERT_EQ(bytes[n], PatternByte(c.position + n)) << "byte " << n;
        EXPECT_EQ(stream.tellg(), c.position + c.count);
        EXPECT_FALSE(stream.fail());
    }
}

TEST_F(ByteStreamTest, SmallReadsAreServedFromTheCachedBlock)
{
    const fs::path file = MakeFile("cache.bin", 100000);
    CIpeByteStream stream(file.u16string().c_str(), false);
    Read(stream, 0, 10);
    Overwrite(file, 0, 16384, 0xEE);
    // Still inside the block loaded at 0: the old bytes.
    EXPECT_EQ(Read(stream, 5, 10)[0], PatternByte(5));
    EXPECT_EQ(Read(stream, 16374, 10)[9], PatternByte(16383));
    // A read past that block loads a new one from the file.
    EXPECT_EQ(Read(stream, 16380, 10)[0], 0xEE);
    EXPECT_EQ(Read(stream, 16380, 10)[4], PatternByte(16384));
}

TEST_F(ByteStreamTest, ReadsLargerThanABlockLeaveTheCacheAlone)
{
    const fs::path file = MakeFile("large.bin", 100000);
    CIpeByteStream stream(file.u16string().c_str(), false);
    Read(stream, 0, 10);
    Overwrite(file, 0, 100, 0xEE);
    EXPECT_EQ(Read(stream, 0, 20000)[0], 0xEE);
    EXPECT_EQ(Read(stream, 0, 10, true)[0], 0xEE);
    EXPECT_EQ(Read(stream, 0, 10)[0], PatternByte(0));
}

TEST_F(ByteStreamTest, FifthMissReusesBlockZero)
{
    const fs::path file = MakeFile("cycle.bin", 100000);
    CIpeByteStream stream(file.u16string().c_str(), false);
    // Four blocks: at 0, 16384, 32768, 49152; block 0 used again last.
    for (int64_t start : {0, 16384, 32768, 49152})
        Read(stream, start, 10);
    Read(stream, 0, 10);
    Overwrite(file, 0, 100000, 0xEE);
    // The fifth miss fills block 0 although it was used most recently.
    EXPECT_EQ(Read(stream, 70000, 10)[0], 0xEE);
    // Blocks 1 to 3 still hold their old ranges; 0 is gone from the cache.
    EXPECT_EQ(Read(stream, 16384, 10)[0], PatternByte(16384));
    EXPECT_EQ(Read(stream, 49152, 10)[0], PatternByte(49152));
    EXPECT_EQ(Read(stream, 0, 10)[0], 0xEE);
}

TEST_F(ByteStreamTest, TheEndOfTheSource)
{
    const fs::path file = MakeFile("end.bin", 100000);
    CIpeByteStream stream(file.u16string().c_str(), false);
    // A read across the end delivers what is there and leaves fail clear.
    std::vector<uint8_t> bytes = Read(stream, 99995, 10);
    EXPECT_EQ(bytes.size(), 5u);
    EXPECT_EQ(bytes[4], PatternByte(99999));
    EXPECT_EQ(stream.tellg(), 100000);
    EXPECT_FALSE(stream.fail());
    // The next read fails and keeps the count of the last one.
    uint8_t buffer[10];
    stream.read(buffer, 10, false);
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(stream.gcount(), 5);
    // clear rewinds.
    stream.clear();
    EXPECT_FALSE(stream.fail());
    EXPECT_EQ(stream.tellg(), 0);

    stream.seekg(100000);
    EXPECT_FALSE(stream.fail());
    stream.read(buffer, 1, false);
    EXPECT_TRUE(stream.fail());
    stream.clear();
    stream.seekg(500);
    stream.seekg(100001);
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(stream.tellg(), 500);
}

TEST_F(ByteStreamTest, SmallFileIsReadWhole)
{
    const fs::path file = MakeFile("small.bin", 30);
    CIpeByteStream stream(file.u16string().c_str(), false);
    const std::vector<uint8_t> bytes = Read(stream, 0, 100);
    ASSERT_EQ(bytes.size(), 30u);
    EXPECT_EQ(bytes[29], PatternByte(29));
}

TEST_F(ByteStreamTest, UnopenedStreamFailsEveryRead)
{
    CIpeByteStream stream((m_folder / "missing.bin").u16string().c_str(), false);
    EXPECT_FALSE(stream.is_open());
    EXPECT_TRUE(stream.fail());
    EXPECT_EQ(stream.getStreamSize(), -1);
    EXPECT_FALSE(stream.IsFileBased());
    stream.clear();
    uint8_t buffer[4];
    stream.read(buffer, 4, false);
    EXPECT_TRUE(stream.fail());
}

TEST_F(ByteStreamTest, CopiesShareTheSourceAndOutliveTheOriginal)
{
    const fs::path file = MakeFile("copy.bin", 1000);
    auto original = std::make_unique<CIpeByteStream>(file.u16string().c_str(), false);
    CIpeByteStream copy(*original);
    CIpeByteStream assigned((m_folder / "missing.bin").u16string().c_str(), false);
    assigned = *original;
    original.reset();
    EXPECT_EQ(Read(copy, 100, 10)[0], PatternByte(100));
    EXPECT_EQ(Read(assigned, 200, 10)[0], PatternByte(200));
    // Closing one closes the shared source for both, once.
    copy.close();
    EXPECT_FALSE(copy.is_open());
    EXPECT_FALSE(assigned.is_open());
    copy.close();
}

TEST_F(ByteStreamTest, HandleFunctions)
{
    EXPECT_FALSE(IpeRead(nullptr, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_FALSE(IpeClose(nullptr));
    EXPECT_EQ(IpeGetLength(nullptr), -1);
    EXPECT_EQ(IpeOpen(nullptr, false), nullptr);

    // Sources that are not offered, a scheme in capitals taken as a local
    // path that does not exist, a folder.
    const std::u16string folder = m_folder.u16string();
    for (const char16_t* path : {u"http://127.0.0.1/clip.mxf", u"https://127.0.0.1/clip.mxf", u"ipe://127.0.0.1/a",
                                 u"ftp://127.0.0.1/a", u"HTTP://127.0.0.1/clip.mxf", folder.c_str()})
        EXPECT_EQ(IpeOpen(path, false), nullptr) << std::string(path, path + std::char_traits<char16_t>::length(path));

    // An empty file opens with length 0.
    const fs::path empty = MakeFile("empty.bin", 0);
    IpeFileHandle* handle = IpeOpen(empty.u16string().c_str(), false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IpeGetLength(handle), 0);
    EXPECT_TRUE(IpeClose(handle));

    const fs::path file = MakeFile("handle.bin", 64);
    handle = IpeOpen(file.u16string().c_str(), false);
    ASSERT_NE(handle, nullptr);
    uint8_t buffer[16] = {};
    uint32_t delivered = 99;
    EXPECT_TRUE(IpeRead(handle, buffer, 60, 16, &delivered, nullptr));
    EXPECT_EQ(delivered, 4u);
    EXPECT_EQ(buffer[3], PatternByte(63));
    EXPECT_TRUE(IpeRead(handle, buffer, 64, 16, &delivered, nullptr));
    EXPECT_EQ(delivered, 0u);
    EXPECT_TRUE(IpeClose(handle));

    // Opened for positioned reads: the record's offset counts.
    handle = IpeOpen(file.u16string().c_str(), true);
    ASSERT_NE(handle, nullptr);
    IpeOverlapped at{10};
    EXPECT_TRUE(IpeRead(handle, buffer, 0, 4, &delivered, &at));
    EXPECT_EQ(buffer[0], PatternByte(10));
    EXPECT_FALSE(IpeRead(handle, buffer, 0, 4, &delivered, nullptr));
    EXPECT_TRUE(IpeClose(handle));
}

TEST_F(ByteStreamTest, LengthIsCachedForAPeriodAndNeverShrinks)
{
    const fs::path file = MakeFile("grow.bin", 100);
    IpeSetLengthCachePeriod(std::chrono::hours(1));
    IpeFileHandle* handle = IpeOpen(file.u16string().c_str(), false);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(IpeGetLength(handle), 100);
    fs::resize_file(file, 300);
    // Within the period the source is not asked again.
    EXPECT_EQ(IpeGetLength(handle), 100);
    IpeSetLengthCachePeriod(std::chrono::microseconds(0));
    EXPECT_EQ(IpeGetLength(handle), 300);
    fs::resize_file(file, 50);
    EXPECT_EQ(IpeGetLength(handle), 300);
    EXPECT_TRUE(IpeClose(handle));
}

TEST_F(ByteStreamTest, FileSystemServices)
{
    const fs::path file = MakeFile("size.bin", 1234);
    EXPECT_EQ(KuFileSizeOrZero(file.u16string()), 1234);
    EXPECT_EQ(KuFileSizeOrZero((m_folder / "missing").u16string()), 0);
    EXPECT_EQ(KuFileSizeOrZero(m_folder.u16string()), 0);

    _KuString root;
    ASSERT_GE(KuGetRootPath(file.u16string(), root), 0);
    ASSERT_FALSE(root.empty());
    EXPECT_EQ(root.back(), u'/');
    EXPECT_EQ(file.u16string().compare(0, root.size(), root), 0);
    // The root is the volume's, whether the file is there or not.
    EXPECT_EQ(KuGetRootPath((m_folder / "missing").u16string(), root), 0);
    EXPECT_LT(KuGetRootPath(u"relative/missing", root), 0);

    uint32_t kind = kFsUnknown;
    EXPECT_GE(KuGetFileSystemKind(u"/", kind), 0);
    EXPECT_EQ(kind, static_cast<uint32_t>(kFsUnknown));

    auto stream = OpenByteStream(file.u16string());
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->is_open());
    EXPECT_EQ(stream->getStreamSize(), 1234);
}
