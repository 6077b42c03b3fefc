// The extent query and the segments made of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include <fcntl.h>
#include <unistd.h>

#include "core/KuFileExtents.h"
#include "core/Utf8Text.h"
#include "fileio/KuResultCodes.h"

namespace fsys = std::filesystem;

namespace {

// Answers the extent query from a table, as the media volume's driver would.
struct ScriptedControl
{
    std::vector<KuFileExtent> extents;
    // A different count in the second reply than in the first.
    bool inconsistent = false;
    int calls = 0;

    KuExtentControl Control()
    {
        return [this](const std::string&, uint8_t* reply, uint32_t size, uint32_t& returned) {
            ++calls;
            const uint32_t count = static_cast<uint32_t>(extents.size());
            std::vector<uint32_t> words{count};
            for (const KuFileExtent& e : extents)
                words.insert(words.end(), {e.unit, e.second, e.sectors});
            if (inconsistent && calls == 2)
                words.pop_back();
            std::vector<uint8_t> bytes(words.size() * 4);
            std::memcpy(bytes.data(), words.data(), bytes.size());
            bytes.resize(std::max<std::size_t>(bytes.size(), 16));
            returned = static_cast<uint32_t>(std::min<std::size_t>(size, bytes.size()));
            std::memcpy(reply, bytes.data(), returned);
            return true;
        };
    }
};

struct ControlScope
{
    explicit ControlScope(KuExtentControl control) { KuSetExtentControl(std::move(control)); }
    ~ControlScope() { KuSetExtentControl(nullptr); }
};

_KuString MakeFile(const std::string& name, std::size_t size)
{
    const fsys::path path = fsys::current_path() / name;
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    return FromUtf8(path.string());
}

} // namespace

TEST(FileSegments, RunsPerUnitCutAtTheFileSize)
{
    ScriptedControl script;
    script.extents = {{0, 100, 10}, {0, 200, 5}, {1, 7, 20}};
    ControlScope scope(script.Control());
    const _KuString file = MakeFile("segments.bin", 60000);
    std::vector<KuFileSegment> segments;
    ASSERT_EQ(KuGetFileSegments(file, segments), KU_S_OK);
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[0].unit, 0u);
    EXPECT_EQ(segments[0].bytes, 30720u);
    EXPECT_EQ(segments[1].unit, 1u);
    EXPECT_EQ(segments[1].bytes, 29280u);
    std::vector<KuFileMediumRun> runs;
    ASSERT_EQ(KuGetFileMediumRuns(file, runs), KU_S_OK);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].medium, 1);
    EXPECT_EQ(runs[1].length, 29280);

    script.extents = {{3, 0, 100}};
    ASSERT_EQ(KuGetFileSegments(file, segments), KU_S_OK);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].bytes, 60000u);
    script.extents = {};
    ASSERT_EQ(KuGetFileSegments(file, segments), KU_S_OK);
    EXPECT_TRUE(segments.empty());
}

TEST(FileSegments, BrokenRepliesFailTheQuery)
{
    ScriptedControl script;
    script.extents = {{0, 1, 10}, {1, 2, 10}, {2, 3, 10}};
    script.inconsistent = true;
    ControlScope scope(script.Control());
    const _KuString file = MakeFile("broken.bin", 1000);
    std::vector<KuFileExtent> extents;
    try {
        KuGetFileExtents(file, extents);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "integrity violation");
    }
    script.calls = 0;
    std::vector<KuFileSegment> segments{{9, 9}};
    EXPECT_EQ(KuGetFileSegments(file, segments), KU_E_EXTENT_QUERY);
    EXPECT_TRUE(segments.empty());

    // A count too large to be true is refused before anything is sized.
    KuSetExtentControl([](const std::string&, uint8_t* reply, uint32_t size, uint32_t& returned) {
        std::memset(reply, 0xFF, size);
        returned = size;
        return true;
    });
    EXPECT_EQ(KuGetFileSegments(file, segments), KU_E_EXTENT_QUERY);
    KuSetExtentControl([](const std::string&, uint8_t*, uint32_t, uint32_t&) { return false; });
    try {
        KuGetFileExtents(file, extents);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "failed to ::DeviceIoControl()");
    }
}

TEST(FileMap, SparseFileEqualsFilefrag)
{
    const fsys::path path = fsys::current_path() / "sparse.bin";
    {
        const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
        const std::string block(4096, 'b');
        ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 0), 4096);
        ASSERT_EQ(::pwrite(fd, block.data(), block.size(), 32 << 20), 4096);
        ::fsync(fd);
        ::close(fd);
    }
    std::vector<KuFileMapExtent> map;
    if (!KuQueryFileMap(path.string(), map))
        GTEST_SKIP() << "the file system keeps no map";
    FILE* pipe = ::popen(("filefrag -v '" + path.string() + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ASSERT_EQ(::pclose(pipe), 0) << "filefrag missing";
    std::smatch match;
    ASSERT_TRUE(std::regex_search(output, match, std::regex("blocks of ([0-9]+) bytes")));
    const uint64_t blockSize = std::stoull(match[1]);
    const std::regex row(R"(^\s*\d+:\s+(\d+)\.\.\s*(\d+):\s+(\d+)\.\.\s*(\d+):\s+(\d+):)");
    std::vector<KuFileMapExtent> expected;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, row))
            expected.push_back(KuFileMapExtent{std::stoull(match[1]) * blockSize, std::stoull(match[3]) * blockSize,
                                               std::stoull(match[5]) * blockSize, 0});
    }
    ASSERT_EQ(expected.size(), 2u) << output;
    ASSERT_EQ(map.size(), expected.size());
    for (std::size_t i = 0; i < map.size(); ++i) {
        EXPECT_EQ(map[i].logical, expected[i].logical);
        EXPECT_EQ(map[i].physical, expected[i].physical);
        EXPECT_EQ(map[i].length, expected[i].length);
    }

    // The file map's reply: holes are extents too, so the segment covers the file.
    std::vector<KuFileExtent> extents;
    KuGetFileExtents(FromUtf8(path.string()), extents);
    ASSERT_EQ(extents.size(), 4u);
    EXPECT_EQ(extents[1].second, kKuExtentNoPlace);
    EXPECT_EQ(extents[0].second, map[0].physical / kKuExtentSectorSize);
    std::vector<KuFileSegment> segments;
    ASSERT_EQ(KuGetFileSegments(FromUtf8(path.string()), segments), KU_S_OK);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0].bytes, uint64_t(64) << 20);
}

TEST(FileMap, VolumeWithoutAMapFailsTheQuery)
{
    const fsys::path path = "/dev/shm/kuvo-extent-" + std::to_string(::getpid());
    std::ofstream(path) << "data";
    std::vector<KuFileMapExtent> map;
    const bool mapped = KuQueryFileMap(path.string(), map);
    std::vector<KuFileSegment> segments;
    const HRESULT result = KuGetFileSegments(FromUtf8(path.string()), segments);
    fsys::remove(path);
    if (mapped)
        GTEST_SKIP() << "this tmpfs keeps a map";
    EXPECT_EQ(result, KU_E_EXTENT_QUERY);
    std::vector<KuFileSegment> none;
    EXPECT_EQ(KuGetFileSegments(u"/no/such/file", none), KU_E_EXTENT_QUERY);
}
