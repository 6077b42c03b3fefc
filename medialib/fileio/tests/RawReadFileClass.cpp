#include "fileio/tests/RawReadFileClass.h"

#include <stdexcept>

#include "core/GuidText.h"
#include "fileio/SharedByteStreams.h"
#include "fileio/tests/TestStreams.h"
#include "imaging/Pools.h"
#include "params/ParamBuilder.h"

namespace {

struct RawLayout
{
    uint32_t width = 0, height = 0, pixelType = 0;
    uint64_t frameBytes = 0;
};

bool ParseName(const _KuString& path, RawLayout& layout)
{
    const std::string name(path.begin(), path.end());
    const size_t dot = name.rfind('.'), underscore = name.rfind('_', dot), x = name.find('x', underscore);
    if (dot == std::string::npos || underscore == std::string::npos || x == std::string::npos || x > dot)
        return false;
    layout.width = uint32_t(std::stoul(name.substr(underscore + 1, x - underscore - 1)));
    layout.height = uint32_t(std::stoul(name.substr(x + 1, dot - x - 1)));
    const std::string type = name.substr(dot + 1);
    const uint64_t w = layout.width, h = layout.height;
    if (type == "bgra")
        layout.pixelType = 256, layout.frameBytes = w * 4 * h;
    else if (type == "argb16")
        layout.pixelType = 1031, layout.frameBytes = w * 8 * h;
    else if (type == "v210")
        layout.pixelType = 4098, layout.frameBytes = (w + 47) / 48 * 128 * h;
    else if (type == "i420")
        layout.pixelType = 8192, layout.frameBytes = w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    else
        return false;
    return layout.frameBytes > 0;
}

class RawVideoStream : public TestVideoStream
{
public:
    RawVideoStream(std::shared_ptr<CIpeByteStream> bytes, RawLayout layout, std::shared_ptr<IImagePool> pool,
                   RawReadFileClass& owner)
        : TestVideoStream(int64_t(bytes->getStreamSize() / int64_t(layout.frameBytes)), layout.width, layout.height,
                          layout.pixelType),
          m_bytes(std::move(bytes)), m_layout(layout), m_pool(std::move(pool)), m_owner(owner)
    {
        fillFrame = [this](int64_t frame, std::shared_ptr<IImage>* image) { return Read(frame, image); };
        frameParameters = [this](int64_t frame, std::shared_ptr<IParameterList>* list) {
            int32_t word = 0;
            if (m_owner.ltcOf && m_owner.ltcOf(frame, word))
                param_builder::int_param(*list, u"LTC").set_value(word);
        };
    }

private:
    HRESULT Read(int64_t frame, std::shared_ptr<IImage>* image)
    {
        if (frame == m_owner.throwingFrame)
            throw std::runtime_error("decoder failure");
        *image = m_pool->CreateImage(MakeImageAttributes(m_layout.width, m_layout.height, m_layout.pixelType));
        if (!*image)
            return KU_E_OUTOFMEMORY;
        auto* pixels = static_cast<uint8_t*>((*image)->Map(kMapWrite));
        m_bytes->seekg(frame * int64_t(m_layout.frameBytes));
        m_bytes->read(pixels, int64_t(m_layout.frameBytes), true);
        const bool ok = !m_bytes->fail() && m_bytes->gcount() == int64_t(m_layout.frameBytes);
        (*image)->Unmap();
        return ok ? KU_S_OK : KU_E_FAIL;
    }

    std::shared_ptr<CIpeByteStream> m_bytes;
    RawLayout m_layout;
    std::shared_ptr<IImagePool> m_pool;
    RawReadFileClass& m_owner;
};

class RawReadFile : public IKuReadFile
{
public:
    RawReadFile(std::shared_ptr<RawReadFileClass> owner, _KuString path, RawLayout layout)
        : m_owner(std::move(owner)), m_path(std::move(path)), m_layout(layout),
          m_bytes(OpenSharedByteStream(m_path.c_str()))
    {
    }

    bool Usable() const { return m_bytes->is_open(); }
    HRESULT Close() override { return KU_S_OK; }
    bool IsOpen() override { return true; }
    HRESULT Open() override { return KU_S_OK; }
    HRESULT GetPath(_KuString& path) override
    {
        path = m_path;
        return KU_S_OK;
    }
    int64_t GetDuration() override { return 0; }
    uint32_t GetFileType() override { return 0; }
    HRESULT GetAudioFormat(KuAudioRenderFormat&) override { return KU_S_OK; }
    int32_t GetAudioStreamCount() override { return HasAudio() ? 1 : 0; }
    HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index) override
    {
        if (!HasAudio())
            return KU_E_NO_STREAM;
        if (index != 0)
            return KU_E_STREAM_INDEX;
        out = std::make_shared<TestAudioStream>(Frames() * 1920, 2, 48000.0);
        return KU_S_OK;
    }
    int32_t GetVideoStreamCount() override { return 1; }
    HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                           const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool) override
    {
        if (index != 0)
            return KU_E_STREAM_INDEX;
        if (!request || !pool)
            return KU_E_INVALIDARG;
        if (!request->keepNativePixelType && uint32_t(request->outputPixelType) != m_layout.pixelType)
            return KU_E_FAIL;
        auto stream = std::make_shared<RawVideoStream>(m_bytes, m_layout, std::move(pool), *m_owner);
        m_owner->lastStream = stream;
        out = stream;
        return KU_S_OK;
    }
    HRESULT GetVideoOutputInfo(KuVideoOutputInfo&) override { return KU_E_NOTIMPL; }
    HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>&, int32_t) override { return KU_S_OK; }
    HRESULT GetMetadata(KuPropertyMap&) override { return KU_S_OK; }
    HRESULT MoveTo(const _KuString&) override { return KU_S_OK; }
    std::shared_ptr<IKuReadFileClass> GetReadFileClass() override { return m_owner; }

private:
    bool HasAudio() const { return m_path.find(u"_audio") != _KuString::npos; }
    int64_t Frames() const { return m_bytes->getStreamSize() / int64_t(m_layout.frameBytes); }

    std::shared_ptr<RawReadFileClass> m_owner;
    _KuString m_path;
    RawLayout m_layout;
    std::shared_ptr<CIpeByteStream> m_bytes;
};

} // namespace

const GUID& RawReadFileClass::Id()
{
    static const GUID id = [] {
        GUID guid{};
        StringToGuidNarrow("00000099-0000-0000-0000-000000000001", guid);
        return guid;
    }();
    return id;
}

RawReadFileClass::RawReadFileClass()
    : BuiltInReadFileClass(m_info),
      m_info{"RawReadFileClass", Id(), Id(), 3, 2, {}, {u"bgra", u"argb16", u"v210", u"i420"}, u"Raw pictures"}
{
}

bool RawReadFileClass::CanRead(const uint8_t*, uint32_t, const _KuString& name)
{
    RawLayout layout;
    return ParseName(name, layout);
}

HRESULT RawReadFileClass::OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                           std::shared_ptr<IBufferPool>)
{
    RawLayout layout;
    if (!ParseName(path, layout))
        return KU_E_FAIL;
    auto file = std::make_shared<RawReadFile>(shared_from_this(), path, layout);
    if (!file->Usable())
        return KU_E_OPEN_FAILED;
    out = file;
    return KU_S_OK;
}

std::shared_ptr<CKuFileIOManager> RawReadFileClass::MakeHost(const std::shared_ptr<RawReadFileClass>& rawClass)
{
    auto host = std::make_shared<FIOHost>();
    host->AddReadClass(rawClass, Id());
    return host;
}
