// kufileio-decode FILE N OUT [FIRST]: decodes N pictures of a media file's
// video with the library's decoders, in the decoder's own layout, and
// writes them one after the other to OUT. Prints the layout, size and
// count to standard output. Container files (MXF, MP4, ...) decode from
// the first picture; transport and program streams (also "http:") are read
// through their readers, from picture FIRST on, which seeks.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fileio/KuReadStream.h"
#include "imaging/ImageBuffers.h"
#include "tools/DecodeDriver.h"
#include "tools/StreamReadDriver.h"

namespace {

bool WriteImage(const std::shared_ptr<IImage>& image, FILE* out)
{
    ImageMapGuard guard(image, kMapRead);
    const uint32_t bytes = image->GetAttributes()->GetImageSize();
    return guard.Data() && std::fwrite(guard.Data(), 1, bytes, out) == bytes;
}

// Pictures FIRST.. of a stream file's first video stream; 0, or 1 with a
// message.
int DecodeStreamFile(StreamReadDriver& reader, long first, long wanted, FILE* out, uint32_t& written)
{
    std::shared_ptr<IKuReadVideoStream> video = reader.Video();
    if (!video)
    {
        std::fprintf(stderr, "kufileio-decode: no video stream\n");
        return 1;
    }
    VideoStreamFormat format;
    if (video->GetFormat(&format) == 0 && format.imageAttributes)
        std::printf("layout %s %dx%d\n", format.imageAttributes->GetPixelType() == 8192 ? "I420" : "other",
                    int(format.imageAttributes->GetWidth()), int(format.imageAttributes->GetHeight()));
    std::printf("reader %s\nframe count %lld\n", reader.ReaderName(), static_cast<long long>(video->GetFrameCount()));
    for (long i = first; i < first + wanted && i < video->GetFrameCount(); ++i)
    {
        std::shared_ptr<IImage> image;
        if (video->GetFrame(i, &image) != 0 || !image || !WriteImage(image, out))
        {
            std::fprintf(stderr, "kufileio-decode: picture %ld: cannot decode\n", i);
            return 1;
        }
        ++written;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 5)
    {
        std::fprintf(stderr, "usage: kufileio-decode FILE N OUT [FIRST]\n");
        return 2;
    }
    const long wanted = std::strtol(argv[2], nullptr, 10);
    if (wanted <= 0)
    {
        std::fprintf(stderr, "kufileio-decode: N must be a positive count\n");
        return 2;
    }
    const long first = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 0;
    if (first < 0)
    {
        std::fprintf(stderr, "kufileio-decode: FIRST must not be negative\n");
        return 2;
    }
    DecodeDriver driver;
    std::string message;
    const bool remote = std::string(argv[1]).compare(0, 5, "http:") == 0;
    if (remote || !driver.Open(argv[1], message))
    {
        StreamReadDriver reader;
        if (reader.Open(argv[1]))
        {
            FILE* out = std::fopen(argv[3], "wb");
            if (!out)
            {
                std::fprintf(stderr, "kufileio-decode: %s: cannot write\n", argv[3]);
                return 1;
            }
            uint32_t written = 0;
            int rc = DecodeStreamFile(reader, first, wanted, out, written);
            if (std::fclose(out) != 0)
                rc = 1;
            std::printf("frames %u\n", written);
            return rc;
        }
        if (remote)
            message = std::string(argv[1]) + ": cannot open";

        std::fprintf(stderr, "kufileio-decode: %s\n", message.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out)
    {
        std::fprintf(stderr, "kufileio-decode: %s: cannot write\n", argv[3]);
        return 1;
    }
    if (first != 0)
    {
        std::fprintf(stderr, "kufileio-decode: FIRST is for stream files\n");
        return 2;
    }
    uint32_t written = 0;
    auto sink = [&](const std::shared_ptr<IImage>& image) {
        if (!WriteImage(image, out))
            return false;
        ++written;
        return true;
    };
    int rc = driver.Decode(static_cast<uint32_t>(wanted), sink, message);
    if (std::fclose(out) != 0)
        rc = 1;
    if (!driver.Layout().empty())
        std::printf("layout %s\n", driver.Layout().c_str());
    std::printf("frames %u\n", written);
    if (rc)
        std::fprintf(stderr, "kufileio-decode: %s\n", message.c_str());
    return rc;
}
