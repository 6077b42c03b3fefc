#include "PipelineTestSupport.h"

#include <algorithm>

#include "DecoderTestSupport.h"
#include "MxfTestSupport.h"
#include "imaging/ImageBuffers.h"
#include "imaging/Pools.h"
#include "pipeline/VideoDecoderPool.h"
#include "pipeline/ipe/IpeReadFile.h"
#include "pipeline/ipe/IpeReadFileClass.h"

namespace pipetest {

std::string ToUtf8(const _KuString& text)
{
    return std::string(text.begin(), text.end());
}

_KuString Wide(const std::string& text)
{
    return _KuString(text.begin(), text.end());
}

OpenedReader::OpenedReader(const std::string& fixtureName) : OpenedReader(mxftest::fixture(fixtureName), true) {}

OpenedReader::OpenedReader(const std::string& filePath, bool) : path(filePath)
{
    decoders = MakeVideoDecoderPool();
    readClass = std::make_shared<IPEReadFileClass>();
    readClass->Init(decoders);
    result = readClass->OpenFileWithPool(file, Wide(path), MakeBufferPool());
}

IPEReadFile* OpenedReader::reader() const
{
    return dynamic_cast<IPEReadFile*>(file.get());
}

std::shared_ptr<IKuReadVideoStream> OpenedReader::Video(std::shared_ptr<IImagePool> pool, bool native,
                                                        int32_t pixelType, HRESULT* result)
{
    StreamDecodeOptions options;
    options.keepNativePixelType = native ? 1 : 0;
    options.outputPixelType = native ? 0 : pixelType;
    std::shared_ptr<IKuReadVideoStream> stream;
    const HRESULT got = file ? file->GetVideoStream(stream, 0, &options, std::move(pool)) : KU_E_FAIL;
    if (result)
        *result = got;
    return got >= 0 ? stream : nullptr;
}

std::string PictureBytes(const std::shared_ptr<IImage>& image)
{
    if (!image)
        return {};
    const auto* data = static_cast<const uint8_t*>(image->Map(kMapRead));
    const std::shared_ptr<IImageAttributes> a = image->GetAttributes();
    const std::string all(reinterpret_cast<const char*>(data), data ? a->GetImageSize() : 0);
    image->Unmap();
    // The display rectangle, plane by plane (YV16 and I420 are planar).
    const size_t w = size_t(a->GetWidth()), h = size_t(a->GetHeight());
    const size_t dx = size_t(a->GetDisplayOffsetX()), dy = size_t(a->GetDisplayOffsetY());
    const size_t dw = size_t(a->GetDisplayWidth() ? a->GetDisplayWidth() : a->GetWidth());
    const size_t dh = size_t(a->GetDisplayHeight() ? a->GetDisplayHeight() : a->GetHeight());
    auto crop = [&](size_t offset, size_t rowBytes, size_t pixelBytesNum, size_t pixelBytesDen, size_t rowDiv,
                    size_t colDiv) {
        std::string out;
        for (size_t r = dy / rowDiv; r < (dy + dh) / rowDiv; ++r) {
            const size_t start = offset + r * rowBytes + (dx / colDiv) * pixelBytesNum / pixelBytesDen;
            out.append(all, start, (dw / colDiv) * pixelBytesNum / pixelBytesDen);
        }
        return out;
    };
    const uint32_t type = image->GetPixelType();
    if (type == 0x2003 || type == 0x2000) {
        const size_t rowDiv = type == 0x2000 ? 2 : 1;
        const size_t c = (w / 2) * (h / rowDiv);
        const std::string y = crop(0, w, 1, 1, 1, 1);
        const std::string first = crop(w * h, w / 2, 1, 1, rowDiv, 2);
        const std::string second = crop(w * h + c, w / 2, 1, 1, rowDiv, 2);
        // YV16 stores V before U; ffmpeg's planes are Y, U, V.
        return type == 0x2003 ? y + second + first : y + first + second;
    }
    if (type == 0x1002) {
        const size_t rowBytes = (w + 47) / 48 * 128;
        return crop(0, rowBytes, rowBytes, w, 1, 1).size() == dh * (dw * rowBytes / w) && dx == 0 && dw == w
                   ? crop(0, rowBytes, rowBytes, w, 1, 1)
                   : all;
    }
    const size_t bytesPerPixel = a->GetRowBytes() / std::max<size_t>(w, 1);
    return crop(0, a->GetRowBytes(), bytesPerPixel, 1, 1, 1);
}

std::string Md5(const std::string& bytes)
{
    return dectest::Md5(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string FfmpegLayoutFor(uint32_t pixelType)
{
    switch (pixelType) {
    case 0x1002: return "-c:v v210";
    case 0x2003: return "-pix_fmt yuv422p -c:v rawvideo";
    case 0x1000: return "-pix_fmt yuyv422 -c:v rawvideo";
    case 0x1001: return "-pix_fmt uyvy422 -c:v rawvideo";
    case 0x2000: return "-pix_fmt yuv420p -c:v rawvideo";
    default: return "";
    }
}

} // namespace pipetest
