#include "CIndex.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

constexpr char kMagic[4] = {'B', 'R', 'I', 'S'};

int FieldsOf(int structure) { return structure == 1 || structure == 2 ? 1 : 2; }

bool ReadAll(FILE* f, void* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

template <typename T>
T Take(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void CIndex::Reset()
{
    m_Gops.clear();
    m_GopIndex = m_PicIndex = m_GopFields = 0;
    m_ClosedGops = 0;
    m_TotalFields = m_TotalBytes = 0;
    m_MinParam2 = m_LeadingB = m_RefCount = 0;
    m_Loop = 0;
    m_LogLevel = 3;
    m_FileName.clear();
}

int CIndex::SetFileName(const char* baseName)
{
    if (baseName)
        m_FileName = std::string(baseName) + ".idx";
    if (m_FileName.empty())
        return 1;
    return ::unlink(m_FileName.c_str()) == 0 ? 0 : 2;
}

void CIndex::FinishGop(IndexGop& gop)
{
    gop.byteSize = static_cast<uint32_t>(m_TotalBytes - gop.startOffset);
    gop.fieldCount = static_cast<uint32_t>(m_GopFields);
    gop.minParam2 = static_cast<uint32_t>(m_MinParam2);
    gop.lastFrame = static_cast<uint8_t>((m_GopFields + 1) / 2 - 1);
    gop.leadingB = static_cast<uint32_t>(m_LeadingB);
}

void CIndex::AddPicture(int typeWord, int size, int value1, int value2)
{
    const int type = typeWord & 0xF, structure = (typeWord >> 4) & 0xF;
    const int fields = FieldsOf(structure);
    IndexPicture picture;
    picture.type = static_cast<uint8_t>(type);
    picture.structure = static_cast<uint8_t>(structure);
    picture.size = static_cast<uint32_t>(size);
    picture.param1 = static_cast<uint32_t>(value1);
    picture.param2 = static_cast<uint32_t>(value2);
    const bool open = m_ClosedGops == 0;
    const bool atLast = !m_Gops.empty() && m_GopIndex == static_cast<int>(m_Gops.size()) - 1;
    if (m_TotalFields == 0) {
        IndexGop gop;
        gop.pictures.push_back(picture);
        m_Gops.push_back(gop);
        m_MinParam2 = value2;
        m_GopFields = fields;
        m_TotalFields += static_cast<uint64_t>(fields);
        m_TotalBytes += static_cast<uint32_t>(size);
        m_LeadingB = 0;
        m_RefCount = 0;
        if (m_LogLevel > 7)
            std::printf("Pic %3d (%d %d) %08X\n", 0, type, structure, static_cast<unsigned>(size));
        return;
    }
    if (type == 1) {
        if (open && atLast) {
            IndexGop& previous = m_Gops.back();
            FinishGop(previous);
            if (m_LogLevel > 7)
                std::printf("Gop[%5d] %5d(%d, %3d), %08X\n", m_GopIndex, previous.position, previous.leadingB,
                            previous.fieldCount, previous.byteSize);
            if (m_LogLevel > 8)
                std::printf("Pic %3d (%d %d) %08X\n", 0, 1, structure, static_cast<unsigned>(size));
            IndexGop gop;
            gop.startOffset = m_TotalBytes;
            gop.position = previous.position + previous.fieldCount / 2;
            gop.pictures.push_back(picture);
            m_Gops.push_back(gop);
            m_TotalFields += static_cast<uint64_t>(fields);
            m_TotalBytes += static_cast<uint32_t>(size);
            m_MinParam2 = value2;
            m_LeadingB = 0;
            m_RefCount = 1;
        }
        ++m_GopIndex;
        m_PicIndex = 0;
        m_GopFields = fields;
        return;
    }
    if (type != 2 && type != 3)
        return;
    if (open && atLast && m_PicIndex == static_cast<int>(m_Gops.back().pictures.size()) - 1) {
        IndexGop& gop = m_Gops.back();
        gop.pictures.push_back(picture);
        if (structure != 2) {
            if (type == 2)
                ++m_RefCount;
            else if (m_RefCount == 1)
                ++m_LeadingB;
        }
        m_TotalFields += static_cast<uint64_t>(fields);
        m_MinParam2 = std::min(m_MinParam2, value2);
        if (m_LogLevel > 7)
            std::printf("Pic %3d (%d %d) %08X\n", static_cast<int>(gop.pictures.size()), type, structure,
                        static_cast<unsigned>(size));
    }
    m_GopFields += fields;
    ++m_PicIndex;
    m_TotalBytes += static_cast<uint32_t>(size);
}

void CIndex::CloseGop()
{
    if (m_ClosedGops != 0 || m_TotalFields == 0 || m_Gops.empty())
        return;
    IndexGop& gop = m_Gops.back();
    FinishGop(gop);
    if (m_LogLevel > 3)
        std::printf("Gop[%5d] %5d(%d, %3d), %08X, Total %5d field\n", m_GopIndex, gop.position, gop.leadingB,
                    gop.fieldCount, gop.byteSize, static_cast<int>(m_TotalFields & 0xFFFFFFFF));
    m_ClosedGops = static_cast<int>(m_Gops.size());
}

int CIndex::Write(const char* baseName)
{
    if (baseName)
        m_FileName = std::string(baseName) + ".idx";
    if (m_ClosedGops == -1 || m_FileName.empty())
        return 1;
    FILE* f = std::fopen(m_FileName.c_str(), "wb");
    if (!f)
        return 2;
    bool ok = true;
    auto put = [&](const void* data, size_t n) {
        if (ok && std::fwrite(data, 1, n, f) != n)
            ok = false;
    };
    const uint32_t version = kVersion;
    const uint8_t reserved[8] = {};
    put(kMagic, 4);
    put(&version, 4);
    put(reserved, 8);
    for (const IndexGop& gop : m_Gops) {
        const int16_t fieldCount = static_cast<int16_t>(gop.fieldCount);
        put(&gop.startOffset, 8);
        put(&gop.minParam2, 4);
        put(&gop.reserved1, 2);
        put(&fieldCount, 2);
        uint32_t written = 0;
        for (size_t k = 0; k < gop.pictures.size() && written < gop.fieldCount; ++k) {
            const IndexPicture& p = gop.pictures[k];
            const uint32_t block[4] = {uint32_t(p.type & 3) << 30 | (p.size & 0x3FFFFFFF), p.param1, p.param2,
                                       uint32_t(p.structure & 3)};
            put(block, sizeof block);
            written += static_cast<uint32_t>(FieldsOf(p.structure));
        }
        if (!ok)
            break;
    }
    if (std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::printf("Can't write index data.\n");
        return 4;
    }
    return 0;
}

int CIndex::Read(const char* baseName, int* latest)
{
    Reset();
    m_IsLatest = 0;
    if (!baseName)
        return -1;
    FILE* f = std::fopen((std::string(baseName) + ".idx").c_str(), "rb");
    if (!f)
        return -1;
    uint8_t head[8];
    if (!ReadAll(f, head, 8) || std::memcmp(head, kMagic, 4) != 0) {
        std::fclose(f);
        return -1;
    }
    const uint32_t version = Take<uint32_t>(head + 4);
    if (version != kVersion && version != kVersion2006 && version != kVersion2005) {
        std::fclose(f);
        return -1;
    }
    uint8_t reserved[8];
    if (version != kVersion2005 && !ReadAll(f, reserved, 8)) {
        std::fclose(f);
        return -1;
    }
    m_IsLatest = version == kVersion ? 1 : 0;
    if (latest)
        *latest = m_IsLatest;
    const size_t blockBytes = version == kVersion2005 ? 4 : 16;
    uint8_t header[16];
    while (m_Gops.size() < kMaxGops && ReadAll(f, header, sizeof header)) {
        IndexGop gop;
        gop.startOffset = Take<uint64_t>(header);
        gop.minParam2 = Take<uint32_t>(header + 8);
        gop.reserved1 = Take<uint16_t>(header + 12);
        const int fieldCount = Take<int16_t>(header + 14);
        gop.position = static_cast<uint32_t>(m_TotalFields);
        int counted = 0, references = 0;
        uint32_t leading = 0;
        uint64_t bytes = 0;
        uint8_t block[16];
        while (counted < fieldCount && ReadAll(f, block, blockBytes)) {
            const uint32_t word = Take<uint32_t>(block);
            IndexPicture p;
            p.type = static_cast<uint8_t>(word >> 30);
            p.size = word & 0x3FFFFFFF;
            if (blockBytes == 16) {
                p.param1 = Take<uint32_t>(block + 4);
                p.param2 = Take<uint32_t>(block + 8);
                p.structure = version == kVersion ? static_cast<uint8_t>(Take<uint32_t>(block + 12) & 3) : 3;
            }
            const int fields = p.structure == 3 ? 2 : 1;
            counted += fields;
            m_TotalFields += static_cast<uint64_t>(fields);
            bytes += p.size;
            if (p.type == 1 || p.type == 2)
                ++references;
            else if (p.type == 3 && references == 1)
                ++leading;
            gop.pictures.push_back(p);
        }
        gop.fieldCount = static_cast<uint32_t>(fieldCount < 0 ? 0 : fieldCount);
        gop.lastFrame = static_cast<uint8_t>((gop.fieldCount + 1) / 2 - 1);
        gop.byteSize = static_cast<uint32_t>(bytes);
        gop.leadingB = leading;
        gop.reserved0 = 0;
        m_Gops.push_back(std::move(gop));
    }
    std::fclose(f);
    if (!m_Gops.empty())
        m_ClosedGops = static_cast<int>(m_Gops.size());
    return m_ClosedGops;
}

int CIndex::NextPicture()
{
    if (m_GopIndex < 0 || m_GopIndex >= static_cast<int>(m_Gops.size()))
        return 1;
    if (m_PicIndex + 1 < static_cast<int>(m_Gops[static_cast<size_t>(m_GopIndex)].pictures.size())) {
        ++m_PicIndex;
        return 0;
    }
    if (m_GopIndex + 1 < static_cast<int>(m_Gops.size())) {
        ++m_GopIndex;
        m_PicIndex = 0;
        return 0;
    }
    if (m_Loop) {
        m_GopIndex = 0;
        m_PicIndex = 0;
        return 0;
    }
    return 1;
}

int CIndex::CheckPosition(int* gop, int* picture)
{
    int g = gop ? *gop : -1, p = picture ? *picture : -1;
    if (g == -1)
        g = m_GopIndex;
    if (p == -1)
        p = m_PicIndex;
    if (gop)
        *gop = g;
    if (picture)
        *picture = p;
    if (g < 0 || g >= static_cast<int>(m_Gops.size()))
        return 1;
    if (p < 0 || p >= static_cast<int>(m_Gops[static_cast<size_t>(g)].pictures.size()))
        return 2;
    return 0;
}
