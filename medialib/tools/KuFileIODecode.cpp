// kufileio-decode FILE N OUT: decodes the first N pictures of a media file's
// video (MXF) with the library's decoders, in the decoder's own layout, and
// writes them one after the other to OUT. Prints the layout, size and
// count to standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/ImageBuffers.h"
#include "tools/DecodeDriver.h"

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: kufileio-decode FILE N OUT\n");
        return 2;
    }
    const long wanted = std::strtol(argv[2], nullptr, 10);
    if (wanted <= 0)
    {
        std::fprintf(stderr, "kufileio-decode: N must be a positive count\n");
        return 2;
    }
    DecodeDriver driver;
    std::string message;
    if (!driver.Open(argv[1], message))
    {
        std::fprintf(stderr, "kufileio-decode: %s\n", message.c_str());
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    if (!out)
    {
        std::fprintf(stderr, "kufileio-decode: %s: cannot write\n", argv[3]);
        return 1;
    }
    uint32_t written = 0;
    auto sink = [&](const std::shared_ptr<IImage>& image) {
        ImageMapGuard guard(image, kMapRead);
        const uint32_t bytes = image->GetAttributes()->GetImageSize();
        if (!guard.Data() || std::fwrite(guard.Data(), 1, bytes, out) != bytes)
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
