// An MXF file read through the simulated "ipe:" server opens as the local
// file does: the same channels and frame map, and kufileio-dump prints the
// same apart from the path and the parse time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "CMediaFile.h"
#include "IpeByteStream.h"
#include "IpeFileServer.h"
#include "MxfTestSupport.h"

namespace fsys = std::filesystem;

namespace {

std::u16string Wide(const std::string& path)
{
    return std::u16string(path.begin(), path.end());
}

std::vector<std::string> FrameRows(CMediaFile* file)
{
    std::vector<std::string> rows;
    CXMFMetaChannel* channel = nullptr;
    for (uint32_t id = 0; id < 16; ++id) {
        if (file->GetChannelById(&channel, id) != CMediaFile::kOk || !channel || !channel->GetFrameMap())
            continue;
        const CLumriFrameMap& map = *channel->GetFrameMap();
        for (uint32_t i = 0; i < map.GetFrameCount(); ++i) {
            CLumriFrameIndex index;
            if (!map.GetStreamIndex(i, index))
                break;
            std::ostringstream row;
            row << id << " " << i << " " << index.GetFrameStart() << " " << index.GetFrameSize() << " "
                << index.GetFrameTypeString();
            rows.push_back(row.str());
        }
    }
    return rows;
}

std::vector<std::string> DumpLines(const std::string& path)
{
    std::vector<std::string> lines;
    FILE* pipe = ::popen((std::string(KUFILEIO_DUMP) + " '" + path + "'").c_str(), "r");
    if (!pipe)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        const std::string line = buffer;
        if (line.rfind("file ", 0) != 0 && line.find("parse time") == std::string::npos)
            lines.push_back(line);
    }
    ::pclose(pipe);
    return lines;
}

} // namespace

TEST(RemoteMxf, OpensAsTheLocalFile)
{
    const std::string local = mxftest::fixture("longgop");
    simipe::IpeFileServer server(fsys::path(local).parent_path().string());
    ASSERT_TRUE(server.Start("127.0.0.2"));
    const std::string remote = "ipe://127.0.0.2:" + std::to_string(server.Port()) + "/longgop.mxf";

    CMediaFile* a = nullptr;
    CMediaFile* b = nullptr;
    ASSERT_EQ(CMediaFile::OpenFile(Wide(local), a), CMediaFile::kOk);
    ASSERT_EQ(CMediaFile::OpenFile(Wide(remote), b), CMediaFile::kOk);
    const std::vector<std::string> localRows = FrameRows(a);
    EXPECT_FALSE(localRows.empty());
    EXPECT_EQ(FrameRows(b), localRows);
    CMediaFile::CloseFile(a);
    CMediaFile::CloseFile(b);
    // One connection served the file, and it was let go with the file.
    EXPECT_EQ(server.Connections(), 1);

    const std::vector<std::string> localDump = DumpLines(local);
    EXPECT_GT(localDump.size(), 50u);
    EXPECT_EQ(DumpLines(remote), localDump);
    server.Stop();
    IpeHttpCloseSession();
}
