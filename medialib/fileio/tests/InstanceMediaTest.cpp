#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "fileio/CKuFileIo.h"
#include "fileio/tests/RawReadFileClass.h"

namespace fs = std::filesystem;

// The manager's thumbnail road on frames made by ffmpeg: open asking for
// BGRA, read frame 0, compare with ffmpeg's own conversion.
TEST(InstanceMedia, BgraFramesOfV210AndI420Files)
{
    const fs::path folder = fs::temp_directory_path() / ("kufileio-instmedia-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Full HD: the gradients are gentle enough for the two chroma
    // interpolations to agree within 2.
    const std::string size = "1920x1080";
    struct Case { const char* file; const char* encode; const char* decode; };
    const Case cases[] = {{"g_1920x1080.v210", "-c:v v210", "-f v210"},
                          {"g_1920x1080.i420", "-pix_fmt yuv420p", "-f rawvideo -pix_fmt yuv420p"}};
    auto rawClass = std::make_shared<RawReadFileClass>();
    for (const Case& c : cases) {
        const std::string file = (folder / c.file).string();
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i gradients=size=" + size +
                               ":rate=25 -frames:v 2 " + c.encode + " -f rawvideo " + file).c_str()), 0);
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -y " + std::string(c.decode) + " -s " + size + " -i " + file +
                               " -frames:v 1 -vf scale=in_color_matrix=bt709:in_range=tv:out_range=pc:"
                               "flags=accurate_rnd+full_chroma_int,vflip,format=bgra -f rawvideo " + file + ".bgra")
                                  .c_str()),
                  0);
        std::ifstream in(file + ".bgra", std::ios::binary);
        const std::vector<uint8_t> reference(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(reference.size(), 1920u * 1080 * 4);

        CKuFileIo io([&] { return RawReadFileClass::MakeHost(rawClass); });
        const std::u16string path = fs::path(file).u16string();
        ASSERT_EQ(io.Open(path.c_str(), 256), 2) << c.file;
        SCOPED_TRACE(c.file);
        ku_fileio::KuFileIoFrameDesc desc{};
        ASSERT_EQ(io.ReadFrame(0, 1, &desc, nullptr, nullptr, nullptr), 0) << c.file;
        ASSERT_EQ(desc.byteSize, reference.size());
        EXPECT_EQ(desc.rowBytes, 1920u * 4);
        int worst = 0;
        for (size_t i = 0; i < reference.size(); ++i)
            worst = std::max(worst, std::abs(int(desc.data[i]) - int(reference[i])));
        EXPECT_LE(worst, 2) << c.file;
        desc.buffer->Release();
    }
    fs::remove_all(folder);
}
