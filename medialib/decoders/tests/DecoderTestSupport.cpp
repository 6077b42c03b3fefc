#include "DecoderTestSupport.h"

#include <unistd.h>

#include <sstream>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/md5.h>
}

#include "CLumriFrameIndex.h"
#include "CLumriFrameMap.h"
#include "MxfTestSupport.h"

namespace dectest {

OpenedFixture::OpenedFixture(const std::string& name) : path(mxftest::fixture(name))
{
    if (CMediaFile::OpenFile(std::u16string(path.begin(), path.end()), file) != CMediaFile::kOk || !file)
        return;
    uint16_t index = 0;
    if (file->FindNextVideoChannel(index) == CMediaFile::kOk)
        file->GetChannel(&channel, index);
}

OpenedFixture::~OpenedFixture() { CMediaFile::CloseFile(file); }

std::vector<uint8_t> OpenedFixture::Frame(uint32_t position)
{
    CLumriFrameIndex index;
    std::vector<uint8_t> stored;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!channel || !channel->GetFrameMap()->GetStreamIndex(position, index) ||
        !file->ReadCodedFrame(channel, index, stored, data, size))
        return {};
    return std::vector<uint8_t>(data, data + size);
}

uint32_t OpenedFixture::FrameCount() const { return channel ? channel->GetFrameMap()->GetFrameCount() : 0; }

std::string Md5(const uint8_t* data, size_t size)
{
    uint8_t digest[16];
    av_md5_sum(digest, data, static_cast<int>(size));
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (uint8_t b : digest)
        out += hex[b >> 4], out += hex[b & 15];
    return out;
}

std::vector<std::string> FfmpegFrameMd5(const std::string& path, int frames, const std::string& arguments)
{
    std::istringstream in(mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -vsync passthrough -frames:v " +
                                       std::to_string(frames) + " " + arguments + " -f framemd5 -"));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t comma = line.rfind(',');
        std::string md5 = line.substr(comma + 1);
        md5.erase(0, md5.find_first_not_of(' '));
        out.push_back(md5);
    }
    return out;
}

std::string FfmpegRaw(const std::string& path, int frames, const std::string& arguments)
{
    return mxftest::run("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v:0 -vsync passthrough -frames:v " +
                        std::to_string(frames) + " " + arguments + " -f rawvideo -");
}

std::string TempPath(const std::string& name)
{
    return ::testing::TempDir() + "/" + std::to_string(getpid()) + "-" + name;
}

} // namespace dectest
