// KLV serialisation of the writing side of the kit.
#include "ZarkitReader.h"
#include "ZarkitWriter.h"

#include <algorithm>
#include <istream>

namespace zarkit {

namespace {

KLVKey Key(std::initializer_list<uint8_t> b) { return KLVKey(b); }

void Append(std::vector<uint8_t> &out, const std::vector<uint8_t> &v) { out.insert(out.end(), v.begin(), v.end()); }

void PutBE(std::vector<uint8_t> &out, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

struct TagLabel {
    uint16_t tag;
    KLVKey label;
};

// Local tags of the sets and segments this writer makes, with their item labels.
const std::vector<TagLabel> &PrimerEntries()
{
    static const std::vector<TagLabel> entries = {
        {0x3C0A, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 1, 1, 0x15, 2, 0, 0, 0, 0})},
        {0x3B02, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 0x10, 2, 4, 0, 0})},
        {0x3B05, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 3, 1, 2, 1, 5, 0, 0, 0})},
        {0x3B07, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 3, 1, 2, 1, 4, 0, 0, 0})},
        {0x3B03, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 2, 1, 0, 0})},
        {0x3B09, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 1, 2, 2, 3, 0, 0, 0, 0})},
        {0x3B0A, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 1, 2, 2, 0x10, 2, 1, 0, 0})},
        {0x3B0B, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 1, 2, 2, 0x10, 2, 2, 0, 0})},
        {0x3B06, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 6, 4, 0, 0})},
        {0x3C09, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x20, 7, 1, 1, 0, 0, 0})},
        {0x3C01, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x20, 7, 1, 2, 1, 0, 0})},
        {0x3C02, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x20, 7, 1, 3, 1, 0, 0})},
        {0x3C04, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x20, 7, 1, 5, 1, 0, 0})},
        {0x3C05, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x20, 7, 1, 7, 0, 0, 0})},
        {0x3C06, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 0x10, 2, 3, 0, 0})},
        {0x1901, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 5, 1, 0, 0})},
        {0x1902, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 5, 2, 0, 0})},
        {0x2701, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 6, 1, 0, 0, 0})},
        {0x3F06, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 1, 3, 4, 5, 0, 0, 0, 0})},
        {0x3F07, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 1, 3, 4, 4, 0, 0, 0, 0})},
        {0x4401, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 1, 1, 0x15, 0x10, 0, 0, 0, 0})},
        {0x4402, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 1, 3, 3, 2, 1, 0, 0, 0})},
        {0x4405, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 0x10, 1, 3, 0, 0})},
        {0x4404, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 0x10, 2, 5, 0, 0})},
        {0x4403, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 6, 5, 0, 0})},
        {0x4801, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 1, 7, 1, 1, 0, 0, 0, 0})},
        {0x4804, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 1, 4, 1, 3, 0, 0, 0, 0})},
        {0x4B01, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 5, 0x30, 4, 5, 0, 0, 0, 0})},
        {0x4B02, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 3, 1, 3, 0, 0})},
        {0x4803, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 2, 4, 0, 0})},
        {0x0201, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 7, 1, 0, 0, 0, 0, 0})},
        {0x0202, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 2, 1, 1, 3, 0, 0})},
        {0x1001, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 6, 9, 0, 0})},
        {0x1201, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 3, 1, 4, 0, 0})},
        {0x1101, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 3, 1, 0, 0, 0})},
        {0x1102, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 3, 2, 0, 0, 0})},
        {0x1502, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 4, 1, 1, 2, 6, 0, 0})},
        {0x1501, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 7, 2, 1, 3, 1, 5, 0, 0})},
        {0x1503, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 4, 1, 1, 5, 0, 0, 0})},
        {0x4701, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 2, 3, 0, 0})},
        {0x3F01, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 6, 1, 1, 4, 6, 0x0B, 0, 0})},
        {0x3006, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 6, 1, 1, 3, 5, 0, 0, 0})},
        {0x3001, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 6, 1, 1, 0, 0, 0, 0})},
        {0x3002, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 6, 1, 2, 0, 0, 0, 0})},
        {0x3004, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 6, 1, 1, 4, 1, 2, 0, 0})},
        {0x320C, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 3, 1, 4, 0, 0, 0})},
        {0x3203, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 5, 2, 2, 0, 0, 0})},
        {0x3202, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 5, 2, 1, 0, 0, 0})},
        {0x3209, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 5, 1, 0x0C, 0, 0, 0})},
        {0x3208, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 5, 1, 0x0B, 0, 0, 0})},
        {0x320E, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 1, 1, 1, 0, 0, 0})},
        {0x320D, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 3, 2, 5, 0, 0, 0})},
        {0x3201, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 6, 1, 0, 0, 0, 0})},
        {0x3301, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 5, 3, 0x0A, 0, 0, 0})},
        {0x3302, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 1, 4, 1, 5, 1, 5, 0, 0, 0})},
        {0x3308, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 5, 1, 0x10, 0, 0, 0})},
        {0x3219, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 9, 4, 1, 2, 1, 1, 6, 1, 0})},
        {0x3210, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 2, 1, 1, 1, 2, 0})},
        {0x321A, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 4, 1, 2, 1, 1, 3, 1, 0})},
        {0x3D03, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 2, 3, 1, 1, 1, 0, 0})},
        {0x3D02, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 4, 2, 3, 1, 4, 0, 0, 0})},
        {0x3D07, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 2, 1, 1, 4, 0, 0, 0})},
        {0x3D01, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 4, 2, 3, 3, 4, 0, 0, 0})},
        {0x3D0A, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 2, 3, 2, 1, 0, 0, 0})},
        {0x3D09, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 2, 3, 3, 5, 0, 0, 0})},
        {0x3F0B, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 5, 0x30, 4, 6, 0, 0, 0, 0})},
        {0x3F0C, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 7, 2, 1, 3, 1, 0x0A, 0, 0})},
        {0x3F0D, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 7, 2, 2, 1, 1, 2, 0, 0})},
        {0x3F05, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 4, 6, 2, 1, 0, 0, 0, 0})},
        {0x3F08, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 4, 4, 4, 4, 1, 1, 0, 0, 0})},
        {0x3F0E, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 4, 4, 1, 7, 0, 0, 0})},
        {0x3F09, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 4, 4, 1, 6, 0, 0, 0})},
        {0x3F0A, Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 5, 4, 4, 4, 2, 5, 0, 0, 0})},
    };
    return entries;
}

const KLVKey kPrimerKey = Key({6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 2, 1, 1, 5, 1, 0});
const KLVKey kIndexSegmentKey = Key({6, 0x0E, 0x2B, 0x34, 2, 0x53, 1, 1, 0x0D, 1, 2, 1, 1, 0x10, 1, 0});

} // namespace

namespace labels {
const KLVKey op1a = Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 2, 1, 1, 1, 9, 0});
const KLVKey avcFrameWrapped = Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0A, 0x0D, 1, 3, 1, 2, 0x10, 0x60, 1});
const KLVKey bwfFrameWrapped = Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 0x0D, 1, 3, 1, 2, 6, 1, 0});
const KLVKey pictureElementAvc = Key({6, 0x0E, 0x2B, 0x34, 1, 2, 1, 1, 0x0D, 1, 3, 1, 0x15, 1, 5, 0});
const KLVKey ancFrameWrapped = Key({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 9, 0x0D, 1, 3, 1, 2, 0x0E, 0, 0});
const KLVKey ancElement = Key({6, 0x0E, 0x2B, 0x34, 1, 2, 1, 1, 0x0D, 1, 3, 1, 0x17, 1, 2, 1});
const KLVKey systemMetadataPack = Key({6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 3, 1, 4, 1, 1, 0});
const KLVKey soundElementBwf = Key({6, 0x0E, 0x2B, 0x34, 1, 2, 1, 1, 0x0D, 1, 3, 1, 0x16, 1, 1, 0});
const KLVKey randomIndexPack = Key({6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 2, 1, 1, 0x11, 1, 0});
const KLVKey fill = Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 2, 3, 1, 2, 0x10, 1, 0, 0, 0});
// The element key of generic stream data, which carries NRT text elsewhere too.
const KLVKey headerNrtMetadata = Key({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 0x0C, 0x0D, 1, 5, 9, 1, 0, 0, 0});
} // namespace labels

namespace item {
std::vector<uint8_t> u8(uint8_t v) { return {v}; }
std::vector<uint8_t> u16(uint16_t v)
{
    std::vector<uint8_t> o;
    PutBE(o, v, 2);
    return o;
}
std::vector<uint8_t> u32(uint32_t v)
{
    std::vector<uint8_t> o;
    PutBE(o, v, 4);
    return o;
}
std::vector<uint8_t> u64(uint64_t v)
{
    std::vector<uint8_t> o;
    PutBE(o, v, 8);
    return o;
}
std::vector<uint8_t> rational(MXFRational r)
{
    std::vector<uint8_t> o;
    PutBE(o, uint32_t(r.numerator), 4);
    PutBE(o, uint32_t(r.denominator), 4);
    return o;
}
std::vector<uint8_t> timestamp(const MXFTimestamp &t)
{
    std::vector<uint8_t> o;
    PutBE(o, t.year, 2);
    for (uint8_t b : {t.month, t.day, t.hours, t.minutes, t.seconds, t.quarterMilliseconds})
        o.push_back(b);
    return o;
}
std::vector<uint8_t> ul(const KLVKey &k) { return std::vector<uint8_t>(k.bytes.begin(), k.bytes.end()); }
std::vector<uint8_t> uid(const Binary16 &u) { return std::vector<uint8_t>(u.begin(), u.end()); }
std::vector<uint8_t> umid(const UMID &u) { return std::vector<uint8_t>(u.bytes.begin(), u.bytes.begin() + long(u.size())); }
std::vector<uint8_t> utf16(const std::u16string &text)
{
    std::vector<uint8_t> o;
    for (char16_t c : text)
        PutBE(o, c, 2);
    return o;
}
std::vector<uint8_t> batch(const std::vector<std::vector<uint8_t>> &elements, uint32_t elementSize)
{
    std::vector<uint8_t> o;
    PutBE(o, elements.size(), 4);
    PutBE(o, elementSize, 4);
    for (const auto &e : elements)
        Append(o, e);
    return o;
}
} // namespace item

ZarkitWriter::ZarkitWriter(std::shared_ptr<std::ostream> out) : m_out(std::move(out))
{
    if (!m_out)
        throw Error("writer: no output stream");
}

uint64_t ZarkitWriter::position() const
{
    if (!m_out)
        throw Error("writer: no output stream");
    const std::streampos at = m_out->tellp();
    if (at == std::streampos(-1))
        throw Error("writer: the stream has no position");
    return uint64_t(std::streamoff(at));
}

std::shared_ptr<ZarkitWriter> createZarkitWriter(std::shared_ptr<std::ostream> out)
{
    if (!out || !*out)
        return nullptr;
    return std::make_shared<ZarkitWriter>(std::move(out));
}

void ZarkitWriter::put(const uint8_t *data, size_t n)
{
    m_out->write(reinterpret_cast<const char *>(data), std::streamsize(n));
    if (!*m_out)
        throw Error("writer: write of " + std::to_string(n) + " bytes failed");
}

void ZarkitWriter::writeKLV(const KLVKey &key, const uint8_t *value, uint64_t length)
{
    const uint64_t start = m_observer ? position() : 0;
    uint8_t head[25];
    std::copy(key.bytes.begin(), key.bytes.end(), head);
    size_t n = 16;
    if (length < (1u << 24)) {
        head[n++] = 0x83;
        for (int i = 2; i >= 0; --i)
            head[n++] = uint8_t(length >> (8 * i));
    } else {
        head[n++] = 0x88;
        for (int i = 7; i >= 0; --i)
            head[n++] = uint8_t(length >> (8 * i));
    }
    put(head, n);
    if (length)
        put(value, size_t(length));
    if (m_observer)
        m_observer(key, start, n + length);
}

KLVKey partitionKey(PartitionKind kind, uint8_t status)
{
    return Key({6, 0x0E, 0x2B, 0x34, 2, 5, 1, 1, 0x0D, 1, 2, 1, 1, uint8_t(kind), status, 0});
}

std::vector<uint8_t> encodePartitionPack(const PartitionPack &p)
{
    std::vector<uint8_t> v;
    PutBE(v, p.majorVersion, 2);
    PutBE(v, p.minorVersion, 2);
    PutBE(v, p.kagSize, 4);
    PutBE(v, p.thisPartition, 8);
    PutBE(v, p.previousPartition, 8);
    PutBE(v, p.footerPartition, 8);
    PutBE(v, p.headerByteCount, 8);
    PutBE(v, p.indexByteCount, 8);
    PutBE(v, p.indexSID, 4);
    PutBE(v, p.bodyOffset, 8);
    PutBE(v, p.bodySID, 4);
    Append(v, item::ul(p.operationalPattern));
    std::vector<std::vector<uint8_t>> containers;
    for (const KLVKey &k : p.essenceContainers)
        containers.push_back(item::ul(k));
    Append(v, item::batch(containers, 16));
    return v;
}

void ZarkitWriter::writePartitionPack(const PartitionPack &pack)
{
    const uint64_t start = position();
    const std::vector<uint8_t> v = encodePartitionPack(pack);
    writeKLV(pack.key, v.data(), v.size());
    fillToKAG(start, pack.kagSize);
    m_declaredHeaderBytes = pack.headerByteCount;
    m_declaredIndexBytes = pack.indexByteCount;
}

void ZarkitWriter::closeArea(uint64_t start, uint64_t length, const char *what)
{
    const uint64_t end = start + length;
    const uint64_t at = position();
    if (at > end || (at < end && end - at < 20))
        throw Error(std::string("writer: the ") + what + " overruns its declared area (" + std::to_string(at - start) +
                    " of " + std::to_string(length) + " bytes)");
    if (at < end)
        writeFill(end - at);
}

void ZarkitWriter::startMetadata()
{
    m_metadataStart = position();
    m_inMetadata = true;
}

void ZarkitWriter::endMetadata()
{
    if (!m_inMetadata)
        return;
    m_inMetadata = false;
    if (m_declaredHeaderBytes)
        closeArea(m_metadataStart, m_declaredHeaderBytes, "header metadata");
}

void ZarkitWriter::startIndex()
{
    m_indexStart = position();
    m_inIndex = true;
}

void ZarkitWriter::endIndex()
{
    if (!m_inIndex)
        return;
    m_inIndex = false;
    if (m_declaredIndexBytes)
        closeArea(m_indexStart, m_declaredIndexBytes, "index table");
}

void ZarkitWriter::writeSet(const KLVKey &setKey, const std::vector<LocalItem> &items)
{
    std::vector<uint8_t> v;
    for (const LocalItem &i : items) {
        if (i.value.size() > 0xFFFF)
            throw Error("writer: local set item too long");
        PutBE(v, i.tag, 2);
        PutBE(v, i.value.size(), 2);
        Append(v, i.value);
    }
    writeKLV(setKey, v.data(), v.size());
}

void ZarkitWriter::writePrimer()
{
    std::vector<std::vector<uint8_t>> entries;
    for (const TagLabel &e : PrimerEntries()) {
        std::vector<uint8_t> one = item::u16(e.tag);
        Append(one, item::ul(e.label));
        entries.push_back(std::move(one));
    }
    const std::vector<uint8_t> v = item::batch(entries, 18);
    writeKLV(kPrimerKey, v.data(), v.size());
}

void ZarkitWriter::writeIndexTableSegment(const IndexTableSegment &s)
{
    std::vector<LocalItem> items;
    items.push_back({0x3C0A, item::uid(s.instanceUID)});
    items.push_back({0x3F0B, item::rational(s.indexEditRate)});
    items.push_back({0x3F0C, item::u64(uint64_t(s.indexStartPosition))});
    items.push_back({0x3F0D, item::u64(uint64_t(s.indexDuration))});
    items.push_back({0x3F05, item::u32(s.editUnitByteCount)});
    items.push_back({0x3F06, item::u32(s.indexSID)});
    items.push_back({0x3F07, item::u32(s.bodySID)});
    items.push_back({0x3F08, item::u8(s.sliceCount)});
    items.push_back({0x3F0E, item::u8(s.posTableCount)});
    if (!s.deltaEntries.empty()) {
        std::vector<std::vector<uint8_t>> deltas;
        for (const DeltaEntry &d : s.deltaEntries) {
            std::vector<uint8_t> e{uint8_t(d.posTableIndex), d.slice};
            PutBE(e, d.elementDelta, 4);
            deltas.push_back(std::move(e));
        }
        items.push_back({0x3F09, item::batch(deltas, 6)});
    }
    if (s.editUnitByteCount == 0) {
        std::vector<std::vector<uint8_t>> entries;
        const uint32_t size = 11 + 4 * uint32_t(s.sliceCount) + 8 * uint32_t(s.posTableCount);
        for (const IndexEntry &e : s.indexEntries) {
            std::vector<uint8_t> one{uint8_t(e.temporalOffset), uint8_t(e.keyFrameOffset), e.flags};
            PutBE(one, e.streamOffset, 8);
            for (uint8_t i = 0; i < s.sliceCount; ++i)
                PutBE(one, i < e.sliceOffset.size() ? e.sliceOffset[i] : 0, 4);
            for (uint8_t i = 0; i < s.posTableCount; ++i) {
                const MXFRational r = i < e.posTable.size() ? e.posTable[i] : MXFRational{};
                Append(one, item::rational(r));
            }
            entries.push_back(std::move(one));
        }
        // An entry array can exceed a local item's 64 KiB: callers split
        // long indexes into segments.
        items.push_back({0x3F0A, item::batch(entries, size)});
    }
    if (m_inIndex && m_declaredIndexBytes) {
        uint64_t value = 0;
        for (const LocalItem &i : items)
            value += 4 + i.value.size();
        const uint64_t total = 16 + (value < (1u << 24) ? 4 : 9) + value;
        if (position() + total > m_indexStart + m_declaredIndexBytes)
            throw Error("writer: an index table segment would cross the end of the declared index area");
    }
    writeSet(kIndexSegmentKey, items);
}

void ZarkitWriter::writeFill(uint64_t total)
{
    if (total < 20)
        throw Error("writer: fill shorter than its key and length");
    const std::vector<uint8_t> zeros(size_t(total - 20), 0);
    writeKLV(labels::fill, zeros.data(), zeros.size());
}

void ZarkitWriter::fillToKAG(uint64_t partitionStart, uint32_t kag)
{
    if (kag <= 1)
        return;
    const uint64_t used = (position() - partitionStart) % kag;
    if (used == 0)
        return;
    uint64_t gap = kag - used;
    while (gap < 20)
        gap += kag;
    writeFill(gap);
}

void ZarkitWriter::writeRandomIndexPack(const std::vector<RandomIndexEntry> &entries)
{
    std::vector<uint8_t> v;
    for (const RandomIndexEntry &e : entries) {
        PutBE(v, e.bodySID, 4);
        PutBE(v, e.byteOffset, 8);
    }
    PutBE(v, 16 + 4 + v.size() + 4, 4); // the whole pack's length
    writeKLV(labels::randomIndexPack, v.data(), v.size());
}

void ZarkitWriter::metadataBytes(const uint8_t *data, size_t length)
{
    writeKLV(labels::headerNrtMetadata, data, length);
}

void ZarkitWriter::overwrite(uint64_t offset, const std::vector<uint8_t> &bytes)
{
    const uint64_t back = position();
    m_out->flush();
    m_out->seekp(std::streamoff(offset));
    m_out->write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    m_out->seekp(std::streamoff(back));
    if (!*m_out)
        throw Error("writer: cannot rewrite at byte " + std::to_string(offset));
}

void patchFooterOffsets(std::iostream &file)
{
    file.flush();
    file.seekg(0, std::ios::end);
    const std::streamoff end = file.tellg();
    if (end < 20)
        throw Error("patch: file too short for a random index pack");
    const uint64_t length = uint64_t(end);
    auto readAt = [&](uint64_t offset, size_t n) {
        std::vector<uint8_t> b(n);
        file.seekg(std::streamoff(offset));
        file.read(reinterpret_cast<char *>(b.data()), std::streamsize(n));
        if (!file)
            throw Error("patch: cannot read at byte " + std::to_string(offset));
        return b;
    };
    const std::vector<uint8_t> tail = readAt(length - 4, 4);
    const uint64_t ripLength = uint64_t(tail[0]) << 24 | uint64_t(tail[1]) << 16 | uint64_t(tail[2]) << 8 | tail[3];
    if (ripLength < 24 || ripLength > length)
        throw Error("patch: random index pack length out of range");
    const std::vector<uint8_t> rip = readAt(length - ripLength, size_t(ripLength));
    if (KLVKey(rip.data()) != labels::randomIndexPack)
        throw Error("patch: no random index pack at the end");
    const BerLength ber = decodeBerLength(rip.data() + 16, rip.size() - 16);
    const size_t first = 16 + ber.size;
    if (ber.size == 0 || first + ber.length != rip.size() || (ber.length - 4) % 12 != 0)
        throw Error("patch: malformed random index pack");
    std::vector<uint64_t> offsets;
    for (size_t p = first; p + 12 <= rip.size() - 4; p += 12) {
        uint64_t o = 0;
        for (int i = 0; i < 8; ++i)
            o = o << 8 | rip[p + 4 + size_t(i)];
        offsets.push_back(o);
    }
    // Every pack is checked before the first byte is written.
    const KLVKey footerKey = partitionKey(PartitionKind::Footer, 0);
    uint64_t footer = 0;
    bool haveFooter = false;
    std::vector<uint64_t> fields;
    for (uint64_t o : offsets) {
        if (o > length - ripLength || length - ripLength - o < 16 + 9 + 88)
            throw Error("patch: partition offset " + std::to_string(o) + " beyond the file");
        const std::vector<uint8_t> head = readAt(o, 16 + 9);
        KLVKey k(head.data());
        if (!k.startsWith(footerKey, 13) || k[13] < 2 || k[13] > 4)
            throw Error("patch: no partition pack at byte " + std::to_string(o));
        const BerLength len = decodeBerLength(head.data() + 16, 9);
        if (len.size == 0 || len.length < 88)
            throw Error("patch: malformed partition pack at byte " + std::to_string(o));
        if (k[13] == uint8_t(PartitionKind::Footer)) {
            footer = o;
            haveFooter = true;
        }
        fields.push_back(o + 16 + len.size + 24); // after versions, KAG, This and Previous
    }
    if (!haveFooter)
        throw Error("patch: the random index pack names no footer partition");
    std::vector<uint8_t> value;
    PutBE(value, footer, 8);
    for (uint64_t field : fields) {
        file.seekp(std::streamoff(field));
        file.write(reinterpret_cast<const char *>(value.data()), 8);
    }
    file.flush();
    if (!file)
        throw Error("patch: write failed");
}

} // namespace zarkit
