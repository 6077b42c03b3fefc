#include "Records.h"

#include "ByteReader.h"

namespace zarkit {

namespace keys {
const KLVKey partitionPrefix{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01};
const KLVKey primerPack{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x05, 0x01, 0x00};
const KLVKey randomIndexPack{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x11, 0x01, 0x00};
const KLVKey indexTableSegment{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
const KLVKey fillItem{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x03, 0x01, 0x02, 0x10};
const KLVKey headerSetPrefix{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0D, 0x01, 0x01, 0x01, 0x01};
const KLVKey essenceElementPrefix{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};
const KLVKey systemItemPrefix{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x01, 0x0D, 0x01, 0x03, 0x01};
const KLVKey genericStreamDataPrefix{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x01, 0x01, 0x01, 0x0D, 0x01, 0x05, 0x09, 0x01};
}

bool isPartitionKey(const KLVKey &k)
{
    return k.startsWith(keys::partitionPrefix, 13) && k[13] >= 2 && k[13] <= 4;
}

bool isFillKey(const KLVKey &k) { return k.startsWith(keys::fillItem, 12); }
bool isIndexSegmentKey(const KLVKey &k) { return k == keys::indexTableSegment; }
bool isEssenceElementKey(const KLVKey &k) { return k.startsWith(keys::essenceElementPrefix, 12); }

bool isSystemItemKey(const KLVKey &k)
{
    // Byte 5 (the set or pack kind) is free.
    for (size_t i = 0; i < 12; ++i)
        if (i != 5 && i != 7 && k[i] != keys::systemItemPrefix[i])
            return false;
    return k[12] == 0x04 || k[12] == 0x14;
}

bool isLocalSetKey(const KLVKey &k) { return k[4] == 0x02 && k[5] == 0x53; }

PartitionPack parsePartitionPack(const KLVKey &key, const uint8_t *value, size_t size)
{
    ByteReader r(value, size, "partition pack");
    PartitionPack p;
    p.key = key;
    p.majorVersion = r.u16();
    p.minorVersion = r.u16();
    p.kagSize = r.u32();
    p.thisPartition = r.u64();
    p.previousPartition = r.u64();
    p.footerPartition = r.u64();
    p.headerByteCount = r.u64();
    p.indexByteCount = r.u64();
    p.indexSID = r.u32();
    p.bodyOffset = r.u64();
    p.bodySID = r.u32();
    p.operationalPattern = r.key();
    uint32_t len = 0;
    const uint32_t n = r.batch(16, &len);
    p.essenceContainers.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = r.position();
        p.essenceContainers.push_back(r.key());
        r.skip(len - (r.position() - at));
    }
    return p;
}

PrimerMap parsePrimerPack(const uint8_t *value, size_t size)
{
    ByteReader r(value, size, "primer pack");
    uint32_t len = 0;
    const uint32_t n = r.batch(18, &len);
    PrimerMap m;
    m.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = r.position();
        const uint16_t tag = r.u16();
        m[tag] = r.key();
        r.skip(len - (r.position() - at));
    }
    return m;
}

std::vector<RandomIndexEntry> parseRandomIndexPack(const uint8_t *value, size_t size)
{
    if (size < 4 || (size - 4) % 12 != 0)
        throw Error("random index pack: " + std::to_string(size) + " bytes is not 4 + 12 x n");
    ByteReader r(value, size - 4, "random index pack");
    std::vector<RandomIndexEntry> out((size - 4) / 12);
    for (auto &e : out) {
        e.bodySID = r.u32();
        e.byteOffset = r.u64();
    }
    return out;
}

IndexTableSegment parseIndexTableSegment(const uint8_t *value, size_t size, uint64_t fileOffset)
{
    IndexTableSegment s;
    s.fileOffset = fileOffset;
    const uint8_t *deltas = nullptr, *entries = nullptr;
    size_t deltasSize = 0, entriesSize = 0;
    forEachLocalItem(value, size, "index table segment", [&](uint16_t tag, const uint8_t *d, size_t n) {
        ByteReader r(d, n, "index table segment item");
        switch (tag) {
        case 0x3C0A: r.bytes(s.instanceUID.data(), 16); break;
        case 0x3F0B: s.indexEditRate = r.rational(); break;
        case 0x3F0C: s.indexStartPosition = r.i64(); break;
        case 0x3F0D: s.indexDuration = r.i64(); break;
        case 0x3F05: s.editUnitByteCount = r.u32(); break;
        case 0x3F06: s.indexSID = r.u32(); break;
        case 0x3F07: s.bodySID = r.u32(); break;
        case 0x3F08: s.sliceCount = r.u8(); break;
        case 0x3F0E: s.posTableCount = r.u8(); break;
        case 0x3F09: deltas = d, deltasSize = n; break;
        case 0x3F0A: entries = d, entriesSize = n; break;
        default: break;
        }
    });
    if (deltas) {
        ByteReader r(deltas, deltasSize, "delta entry array");
        uint32_t len = 0;
        const uint32_t n = r.batch(6, &len);
        s.deltaEntries.resize(n);
        for (auto &e : s.deltaEntries) {
            const size_t at = r.position();
            e.posTableIndex = static_cast<int8_t>(r.u8());
            e.slice = r.u8();
            e.elementDelta = r.u32();
            r.skip(len - (r.position() - at));
        }
    }
    if (entries) {
        ByteReader r(entries, entriesSize, "index entry array");
        const uint32_t minLen = 11 + 4u * s.sliceCount + 8u * s.posTableCount;
        uint32_t len = 0;
        const uint32_t n = r.batch(minLen, &len);
        s.indexEntries.resize(n);
        for (auto &e : s.indexEntries) {
            const size_t at = r.position();
            e.temporalOffset = static_cast<int8_t>(r.u8());
            e.keyFrameOffset = static_cast<int8_t>(r.u8());
            e.flags = r.u8();
            e.streamOffset = r.u64();
            if (s.sliceCount) {
                e.sliceOffset.resize(s.sliceCount);
                for (auto &o : e.sliceOffset)
                    o = r.u32();
            }
            if (s.posTableCount) {
                e.posTable.resize(s.posTableCount);
                for (auto &p : e.posTable)
                    p = r.rational();
            }
            r.skip(len - (r.position() - at));
        }
    }
    return s;
}

MXFSDTICPSystemMetadata parseSystemMetadataPack(const uint8_t *value, size_t size)
{
    ByteReader r(value, size, "system metadata pack");
    MXFSDTICPSystemMetadata m;
    m.systemMetadataBitmap = r.u8();
    m.contentPackageRate = r.u8();
    m.contentPackageType = r.u8();
    m.channelHandle = r.u16();
    m.continuityCount = r.u16();
    m.smpteLabel = r.key();
    r.bytes(m.creationDateTimeStamp.data(), 17);
    r.bytes(m.userDateTimeStamp.data(), 17);
    return m;
}

std::vector<MXFMetadataItem> parseCompactMetadataSet(const uint8_t *value, size_t size)
{
    ByteReader r(value, size, "system item metadata set");
    std::vector<MXFMetadataItem> items;
    while (r.left() > 0) {
        MXFMetadataItem it;
        it.tag = r.u8();
        const uint16_t n = r.u16();
        r.need(n);
        it.value.assign(r.here(), r.here() + n);
        r.skip(n);
        items.push_back(std::move(it));
    }
    return items;
}

void forEachLocalItem(const uint8_t *value, size_t size, const char *what,
                      const std::function<void(uint16_t, const uint8_t *, size_t)> &item)
{
    ByteReader r(value, size, what);
    while (r.left() > 0) {
        const uint16_t tag = r.u16();
        const uint16_t n = r.u16();
        r.need(n);
        item(tag, r.here(), n);
        r.skip(n);
    }
}

} // namespace zarkit
