#include "M2TSReadFileClass.h"

#include <algorithm>
#include <new>

#include "core/GuidText.h"
#include "streams/M2TSReadFile.h"
#include "streams/TsReaderService.h"

namespace {

GUID Guid(const char* text)
{
    GUID guid{};
    StringToGuidNarrow(text, guid);
    return guid;
}

const char16_t* const kExtensions[] = {u"m2ts", u"ts", u"mts", u"m2t"};

// What the probe has learnt of the head so far.
struct TsSniffState
{
    uint32_t sectionLength = 0;
    int32_t state = 0; // 0 nothing, 2 PAT header, 3 PAT seen, 4 PMT header, 5 PMT parsed
    bool avc = false, mvc = false, ac3Like = false, lpcm = false, mpegAudio = false, mpeg2Video = false;
    bool prefixed = false;
    bool audioSeen = false;
};

// Bytes of the head from a cursor; every read is checked against the end
// of the buffer, so a section that runs past it ends the parse.
struct SniffCursor
{
    const uint8_t* p;
    const uint8_t* end;
    bool Byte(uint32_t& v)
    {
        if (p >= end)
            return false;
        v = *p++;
        return true;
    }
    bool Word(uint32_t& v)
    {
        uint32_t a = 0, b = 0;
        if (!Byte(a) || !Byte(b))
            return false;
        v = (a << 8) | b;
        return true;
    }
    bool Skip(uint32_t n)
    {
        if (uint32_t(end - p) < n)
            return false;
        p += n;
        return true;
    }
};

bool PmtBody(TsSniffState& s, SniffCursor c)
{
    uint32_t infoLength = 0;
    if (!c.Skip(7) || !c.Word(infoLength))
        return false;
    infoLength &= 0x0FFF;
    if (!c.Skip(infoLength))
        return false;
    if (s.sectionLength <= infoLength + 13)
        return false;
    uint32_t left = s.sectionLength - infoLength - 13;
    while (left > 0)
    {
        if (left < 5)
            return false;
        uint32_t type = 0, pid = 0, esInfo = 0;
        if (!c.Byte(type) || !c.Word(pid) || !c.Word(esInfo))
            return false;
        switch (type)
        {
        case 0x1B: s.avc = true; break;
        case 0x20: s.mvc = true; break;
        case 0x06: case 0x81: case 0x83: s.ac3Like = s.audioSeen = true; break;
        case 0x03: case 0x04: s.mpegAudio = s.audioSeen = true; break;
        case 0x01: case 0x02: s.mpeg2Video = true; break;
        case 0x80:
            if (s.prefixed)
                s.lpcm = s.audioSeen = true;
            else
                s.mpeg2Video = true;
            break;
        default: break;
        }
        if ((pid & 0xE000) != 0xE000)
            return false;
        esInfo &= 0x03FF;
        if (!c.Skip(esInfo))
            return false;
        left -= 5 + std::min(left - 5, esInfo);
    }
    s.state = 5;
    return true;
}

bool SectionHeader(TsSniffState& s, SniffCursor c, const uint8_t* packetEnd)
{
    uint32_t tableId = 0, word = 0;
    if (!c.Skip(1) || !c.Byte(tableId))
        return false;
    if (tableId == 0x00)
        s.state = 2;
    else if (tableId == 0x02)
        s.state = 4;
    else
        return false;
    if (!c.Word(word) || !(word & 0x8000))
        return false;
    s.sectionLength = word & 0x03FF;
    if (s.sectionLength > 1021)
        return false;
    if (c.p >= packetEnd || s.sectionLength >= uint32_t(packetEnd - c.p))
        return true; // does not fit in the packet: decides nothing
    if (s.state == 2)
    {
        s.state = 3;
        return true;
    }
    return PmtBody(s, c);
}

bool ParsePacket(TsSniffState& s, const uint8_t* packet, const uint8_t* packetEnd, const uint8_t* bufferEnd)
{
    SniffCursor c{packet, bufferEnd};
    if (s.prefixed && !c.Skip(4))
        return false;
    bool result = true;
    uint32_t sync = 0, header = 0, flags = 0;
    if (!c.Byte(sync))
        return false;
    if (sync == 0x47)
    {
        if (!c.Word(header) || !c.Byte(flags))
            return false;
        if (header & 0x8000)
            result = false;
        uint32_t adaptation = 0;
        if ((flags & 0x20) && (!c.Byte(adaptation) || !c.Skip(adaptation)))
            return false;
    }
    else
        result = false;
    if (c.p >= packetEnd)
        return result;
    const uint32_t pid = header & 0x1FFF;
    if (header & 0x4000)
        return SectionHeader(s, c, packetEnd) && result;
    if (pid == 0)
        return result;
    return PmtBody(s, c) && result;
}

} // namespace

bool SniffTransportStream(const uint8_t* buffer, uint32_t length)
{
    if (!buffer || length <= 4)
        return false;
    TsSniffState s;
    const bool first = buffer[0] == 0x47, fifth = buffer[4] == 0x47;
    if (first == fifth)
        return false;
    s.prefixed = fifth;
    const uint32_t size = s.prefixed ? 192 : 188;
    const uint8_t* end = buffer + length;
    for (uint32_t i = 0; i < length / size; ++i)
    {
        const uint8_t* packet = buffer + size_t(i) * size;
        if (ParsePacket(s, packet, packet + size, end) && s.state == 5)
            return (s.avc && !s.mvc && (!s.audioSeen || s.ac3Like || s.lpcm)) ||
                   (s.mpeg2Video && (!s.audioSeen || s.mpegAudio || s.lpcm));
    }
    return false;
}

M2TSReadFileClass::M2TSReadFileClass() = default;

M2TSReadFileClass::~M2TSReadFileClass()
{
    if (m_service)
        m_service->Shutdown();
}

const GUID& M2TSReadFileClass::ClassId()
{
    static const GUID id = Guid("13B21A7C-F4BA-4F88-B2F1-15862860EB8B");
    return id;
}

HRESULT M2TSReadFileClass::Initialize(std::shared_ptr<IPEVideoDecoderPool> decoderPool)
{
    m_decoderPool = decoderPool;
    m_service.reset(new (std::nothrow) TsReaderService());
    if (!m_service)
        return KU_E_OUTOFMEMORY;
    return m_service->Init(std::move(decoderPool));
}

HRESULT M2TSReadFileClass::GetClassID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = ClassId();
    return KU_S_OK;
}

HRESULT M2TSReadFileClass::GetRenderClassID(GUID* id)
{
    static const GUID renderer = Guid("24CBCDD8-32A9-46C0-9F76-03FEECE8E835");
    if (!id)
        return KU_E_POINTER;
    *id = renderer;
    return KU_S_OK;
}

HRESULT M2TSReadFileClass::GetFileTypeInfo(FileTypeInfo& info)
{
    info.typeIds.emplace_back(u"com.kuvo.m2ts");
    for (const char16_t* extension : kExtensions)
        info.extensions.emplace_back(extension);
    info.displayName = u"M2TS (Kuvo)";
    return KU_S_OK;
}

bool M2TSReadFileClass::CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name)
{
    const size_t dot = name.rfind(u'.');
    if (dot == _KuString::npos)
        return false;
    _KuString ext = name.substr(dot + 1);
    for (auto& ch : ext)
        if (ch >= u'A' && ch <= u'Z')
            ch = char16_t(ch - u'A' + u'a');
    FileTypeInfo info;
    if (GetFileTypeInfo(info) >= 0 && ext != u"ts")
        for (const _KuString& known : info.extensions)
            if (known == ext)
                return true;
    return SniffTransportStream(head, headLength);
}

bool M2TSReadFileClass::ReservedSlot7(std::shared_ptr<void> unused)
{
    unused.reset();
    return false;
}

HRESULT M2TSReadFileClass::OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path)
{
    return OpenFileWithPool(out, path, nullptr);
}

HRESULT M2TSReadFileClass::OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                            std::shared_ptr<IBufferPool> pool)
{
    std::shared_ptr<M2TSReadFile> file;
    try
    {
        file = M2TSReadFile::Create(shared_from_this(), m_service.get(), std::move(pool), path);
    }
    catch (const std::bad_alloc&)
    {
        return KU_E_OUTOFMEMORY;
    }
    const HRESULT hr = file->Open();
    if (hr >= 0)
        out = file;
    return hr;
}
