// The maintenance commands' file readers and the comparison runner.
#include "shell/ImageReaders.h"

#include "ToolTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <random>
#include <string>
#include <vector>

namespace {

std::string RandomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(random());
    return s;
}

// An Intel HEX record with its checksum.
std::string Record(int type, int address, const std::vector<int>& data)
{
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<int>(data.size()), address, type);
    std::string line = head;
    int sum = static_cast<int>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (int b : data) {
        char h[4];
        std::snprintf(h, sizeof h, "%02X", b);
        line += h;
        sum += b;
    }
    char c[4];
    std::snprintf(c, sizeof c, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + c + "\n";
}

} // namespace

TEST(CardToolReaders, BinaryImages)
{
    tooltest::WriteFileText("img1000.bin", RandomBytes(1000, 1));
    tooltest::WriteFileText("empty.bin", "");
    std::vector<uint8_t> buffer(4096, 0xEE);
    int32_t length = 2048;
    int complete = -1;
    ASSERT_EQ(LoadBinaryImage(buffer.data(), 0, &length, &complete, "img1000.bin"), 0);
    EXPECT_EQ(length, 1024) << "raised to whole KiB";
    EXPECT_EQ(complete, 1);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + 1000) == RandomBytes(1000, 1));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 1000, buffer.begin() + 1024), std::vector<uint8_t>(24, 0));
    EXPECT_EQ(buffer[1024], 0xEE);
    // Part of the file: not complete, nothing raised.
    length = 512;
    ASSERT_EQ(LoadBinaryImage(buffer.data(), 100, &length, &complete, "img1000.bin"), 0);
    EXPECT_EQ(length, 512);
    EXPECT_EQ(complete, 0);
    EXPECT_EQ(buffer[0], static_cast<uint8_t>(RandomBytes(1000, 1)[100]));
    // The size query gives the size exactly.
    length = 0;
    ASSERT_EQ(LoadBinaryImage(nullptr, 0, &length, nullptr, "img1000.bin"), 0);
    EXPECT_EQ(length, 1000);
    ASSERT_EQ(LoadBinaryImage(nullptr, 0, &length, nullptr, "empty.bin"), 0);
    EXPECT_EQ(length, 0);
    length = -1;
    EXPECT_EQ(LoadBinaryImage(buffer.data(), 0, &length, nullptr, "img1000.bin"), 2);
    EXPECT_EQ(LoadBinaryImage(buffer.data(), 0, nullptr, nullptr, "img1000.bin"), 2);
    EXPECT_EQ(LoadBinaryImage(buffer.data(), 0, &length, nullptr, "missing.bin"), 1);
}

TEST(CardToolReaders, IntelHexImagesFromObjcopy)
{
    // An image made by objcopy, read back whole, and in a buffer too small.
    const std::string image = RandomBytes(70000, 2);
    tooltest::WriteFileText("img.raw", image);
    ASSERT_EQ(std::system("objcopy -I binary -O ihex img.raw img.hex"), 0);
    int32_t length = 0;
    ASSERT_EQ(LoadIntelHexImage(nullptr, 0, &length, nullptr, "img.hex", 0), 0);
    EXPECT_EQ(length, 70656) << "the size query raised to whole KiB";
    std::vector<uint8_t> buffer(80000, 0xEE);
    length = 80000;
    int complete = -1;
    ASSERT_EQ(LoadIntelHexImage(buffer.data(), 0, &length, &complete, "img.hex", 0), 0);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(length, 70656);
    EXPECT_TRUE(std::string(buffer.begin(), buffer.begin() + 70000) == image) << "the image read back";
    EXPECT_EQ(buffer[70655], 0);
    EXPECT_EQ(buffer[70656], 0xEE);
    std::vector<uint8_t> small(4096 + 16, 0xEE);
    length = 4096;
    ASSERT_EQ(LoadIntelHexImage(small.data(), 0, &length, &complete, "img.hex", 0), 0);
    EXPECT_EQ(complete, 0);
    EXPECT_TRUE(std::string(small.begin(), small.begin() + 4096) == image.substr(0, 4096));
    EXPECT_EQ(small[4096], 0xEE) << "nothing past the buffer's capacity";
    length = 0;
    EXPECT_EQ(LoadIntelHexImage(small.data(), 0, &length, nullptr, "img.hex", 0), 2) << "a buffer of no size";
}

TEST(CardToolReaders, IntelHexRecords)
{
    struct Case
    {
        const char* name;
        std::string text;
        int widen;
        int result;
        std::vector<std::pair<size_t, uint8_t>> bytes;
    };
    const Case cases[] = {
        {"widened to (0, byte)", Record(0, 0, {0x12, 0xAB}) + Record(1, 0, {}), 1, 0,
         {{0, 0x00}, {1, 0x12}, {2, 0x00}, {3, 0xAB}}},
        {"widened to (byte, 0)", Record(0, 0, {0x12, 0xAB}) + Record(1, 0, {}), 2, 0,
         {{0, 0x12}, {1, 0x00}, {2, 0xAB}, {3, 0x00}}},
        {"extended address after data moves 64 KiB up",
         Record(0, 0x10, {0x55}) + Record(4, 0, {0x00, 0x07}) + Record(0, 0x10, {0x66}) + Record(1, 0, {}), 0, 0,
         {{0x10, 0x55}, {0x10010, 0x66}}},
        {"extended address before data has no effect", Record(4, 0, {0x00, 0x07}) + Record(0, 0x20, {0x77}), 0, 0,
         {{0x20, 0x77}}},
        {"bad checksum refuses the file", Record(0, 0, {0x01}) + ":0100010001FF\n", 0, 3, {{0, 0xEE}}},
        {"record shorter than its count", Record(0, 0, {0x01}) + ":0400000001\n", 0, 3, {{0, 0xEE}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tooltest::WriteFileText("rec.hex", "not a record\n" + c.text);
        std::vector<uint8_t> buffer(0x20000, 0xEE);
        int32_t length = static_cast<int32_t>(buffer.size());
        EXPECT_EQ(LoadIntelHexImage(buffer.data(), 0, &length, nullptr, "rec.hex", c.widen), c.result);
        for (const auto& b : c.bytes)
            EXPECT_EQ(buffer[b.first], b.second) << std::hex << b.first;
    }
}

TEST(CardToolReaders, AumRecordsAndVersionHeaders)
{
    std::string record(16, '\0');
    uint32_t length = 48;
    std::memcpy(&record[4], &length, 4);
    std::string big(16, '\0');
    length = 0x20001;
    std::memcpy(&big[4], &length, 4);
    tooltest::WriteFileText("two.aum", record + std::string(32, 'x') + big + std::string(64, 'y'));
    FILE* f = std::fopen("two.aum", "rb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> buffer(0x20000);
    EXPECT_EQ(ReadAumRecord(f, buffer.data()), 0);
    EXPECT_EQ(buffer[16], 'x');
    EXPECT_EQ(ReadAumRecord(f, buffer.data()), 3) << "longer than the buffer";
    std::fclose(f);

    tooltest::WriteFileText("normal_version.h", "#define NORMAL_MAJOR_VERSION 12\n#define NORMAL_MINOR_VERSION 0x0A\n"
                                                "#define NORMAL_BUILD_NUMBER\n");
    uint8_t v = 0;
    EXPECT_EQ(ReadVersionNumber("normal_version.h", "NORMAL_MINOR_VERSION", &v), 0);
    EXPECT_EQ(v, 0x0A);
    EXPECT_EQ(ReadVersionNumber("normal_version.h", "NORMAL_MAJOR_VERSION", &v), 0);
    EXPECT_EQ(v, 0x12) << "read as hexadecimal";
    EXPECT_EQ(ReadVersionNumber("normal_version.h", "BACKUP_MAJOR_VERSION", &v), 2);
    tooltest::WriteFileText("nodigit.h", "NORMAL_BUILD_NUMBER none");
    EXPECT_EQ(ReadVersionNumber("nodigit.h", "NORMAL_BUILD_NUMBER", &v), 3);
    EXPECT_EQ(ReadVersionNumber("missing.h", "NORMAL_BUILD_NUMBER", &v), 1);
}

TEST(CardToolReaders, ComparisonProgram)
{
    ::setenv("KUVO_MEDIACMP", MEDIACMP_PATH, 1);
    tooltest::WriteFileText("a.bin", "same bytes");
    // A name that a shell would split or run stays one argument.
    tooltest::WriteFileText("b; touch pwned.bin", "same bytes");
    tooltest::WriteFileText("c.bin", "other bytes");
    tooltest::StdoutCapture quiet;
    EXPECT_EQ(RunMediaCmp("a.bin", "b; touch pwned.bin", nullptr), 0);
    EXPECT_EQ(RunMediaCmp("a.bin", "c.bin", "-e"), 1);
    EXPECT_EQ(RunMediaCmp("a.bin", "missing.bin", nullptr), 3);
    EXPECT_EQ(RunMediaCmp(nullptr, "a.bin", nullptr), 1);
    EXPECT_EQ(RunMediaCmp("a.bin", std::string(500, 'n').c_str(), nullptr), 2);
    EXPECT_TRUE(tooltest::ReadFileText("pwned.bin").empty());
    // A program that does not end is stopped at the time limit.
    tooltest::WriteFileText("slowcmp.sh", "#!/bin/sh\nsleep 10\n");
    ::chmod("slowcmp.sh", 0755);
    ::setenv("KUVO_MEDIACMP", "./slowcmp.sh", 1);
    SetMediaCmpTimeLimitMs(200);
    EXPECT_EQ(RunMediaCmp("a.bin", "c.bin", nullptr), 5);
    SetMediaCmpTimeLimitMs(60000);
    ::unsetenv("KUVO_MEDIACMP");
}
