// A RAW one-frame file as the thumbnail thread takes it: the span handed to
// the developer lies inside the file's bytes, and the frame is developed
// into the picture (UHD for one input length in four, else HD) and reduced
// to the thumbnail's size. The developer on this machine passes the frame's
// bytes through as the picture, so the picture must begin with them.
#include "FuzzCheck.h"
#include "ThumbnailManager.h"

#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    kuvo_fuzz::setUpProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RawFrameSpan span;
    const bool located = locateRawFrame(data, size, &span);
    if (located) {
        FUZZ_CHECK(span.length > 0);
        FUZZ_CHECK(span.offset <= size && span.length <= size - span.offset);
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    // The smallest picture UHD development is chosen for, or the thumbnail's
    // size (HD development): each run allocates the developer's whole plane.
    const bool uhd = size % 4 == 3;
    QImage image(uhd ? 1921 : ThumbnailManager::kWidth, uhd ? 1081 : ThumbnailManager::kHeight,
                 QImage::Format_RGBA8888);
    image.fill(0);
    const bool developed = developRawFrame(bytes, image);
    FUZZ_CHECK(developed == located);
    if (!developed)
        return 0;
    const std::size_t shown = std::min<std::size_t>(span.length, std::size_t(image.sizeInBytes()));
    FUZZ_CHECK(std::memcmp(image.constBits(), data + span.offset, shown) == 0);
    const QImage thumbnail =
        image.scaled(ThumbnailManager::kWidth, ThumbnailManager::kHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    FUZZ_CHECK(thumbnail.width() == ThumbnailManager::kWidth && thumbnail.height() == ThumbnailManager::kHeight);
    return 0;
}
