#include "ReaderCore.h"

#include "HeaderMetadata.h"
#include "Records.h"

#include <algorithm>

namespace zarkit {

namespace {

std::string at(uint64_t offset) { return " at " + std::to_string(offset); }

const Binary16 kErrorId{'z', 'a', 'r', 'k', 'i', 't', ' ', 'f', 'i', 'l', 'e', ' ', 'e', 'r', 'r', 0};

} // namespace

ReaderCore::ReaderCore(std::shared_ptr<std::istream> input, ZarkitValidationMode mode)
    : m_in(std::move(input)), m_mode(mode)
{
    if (!m_in)
        throw Error("no input stream");
    refreshSize();
}

void ReaderCore::fail(const std::string &message)
{
    if (errors)
        errors->fatalError(kErrorId, message);
    throw Error(message);
}

void ReaderCore::refreshSize()
{
    m_in->clear();
    m_in->seekg(0, std::ios::end);
    const std::streamoff end = m_in->tellg();
    if (!*m_in || end < 0)
        fail("input stream: size unknown");
    if (static_cast<uint64_t>(end) != m_size)
        m_window.clear(); // the tail of the window may have been short
    m_size = static_cast<uint64_t>(end);
}

void ReaderCore::readExact(uint64_t offset, uint8_t *dst, size_t n)
{
    if (offset > m_size || n > m_size - offset)
        fail("read of " + std::to_string(n) + " bytes" + at(offset) + " past the end of the file (" +
             std::to_string(m_size) + " bytes)");
    if (n == 0)
        return;
    m_in->clear();
    m_in->seekg(static_cast<std::streamoff>(offset));
    m_in->read(reinterpret_cast<char *>(dst), static_cast<std::streamsize>(n));
    if (static_cast<size_t>(m_in->gcount()) != n)
        fail("read of " + std::to_string(n) + " bytes" + at(offset) + " failed");
}

bool ReaderCore::readKlv(uint64_t offset, Klv *out, bool complete)
{
    const uint64_t left = offset <= m_size ? m_size - offset : 0;
    // Key and the longest length field come from the window.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(25, left));
    if (want < 17) {
        if (complete)
            fail("element" + at(offset) + ": the file ends after " + std::to_string(left) + " bytes");
        return false;
    }
    if (m_window.empty() || offset < m_windowOffset || offset + want > m_windowOffset + m_window.size()) {
        // Small elements come in runs: a wide window then serves many keys;
        // after a large element a narrow one wastes less.
        const uint64_t span = m_lastLength < 16384 ? 65536 : 4096;
        const size_t len = static_cast<size_t>(std::min<uint64_t>(span, left));
        m_window.resize(len);
        m_windowOffset = offset;
        readExact(offset, m_window.data(), len);
    }
    const uint8_t *p = m_window.data() + (offset - m_windowOffset);
    out->key = KLVKey(p);
    out->offset = offset;
    BerLength ber;
    try {
        ber = decodeBerLength(p + 16, want - 16);
    } catch (const Error &e) {
        if (!complete && want < 25 && (p[16] & 0x7F) <= 8 && p[16] != 0x80)
            return false; // the length field itself is still being written
        fail("element " + out->key.toString() + at(offset) + ": " + e.what());
    }
    out->lengthSize = ber.size;
    out->length = ber.length;
    m_lastLength = ber.length;
    const uint64_t valueLeft = left - 16 - ber.size;
    if (ber.length > valueLeft) {
        if (complete)
            fail("element " + out->key.toString() + at(offset) + ": value of " + std::to_string(ber.length) +
                 " bytes runs past the end of the file (" + std::to_string(valueLeft) + " bytes left)");
        return false;
    }
    return true;
}

std::vector<uint8_t> ReaderCore::readValue(const Klv &klv, const char *what)
{
    std::vector<uint8_t> v;
    readValue(klv, what, v);
    return v;
}

void ReaderCore::readValue(const Klv &klv, const char *what, std::vector<uint8_t> &v)
{
    if (klv.length > kMaxValueInMemory)
        fail(std::string(what) + at(klv.offset) + ": value of " + std::to_string(klv.length) +
             " bytes is larger than the kit reads into memory");
    if (klv.end() > m_size)
        fail(std::string(what) + at(klv.offset) + ": value runs past the end of the file");
    v.resize(static_cast<size_t>(klv.length));
    // Small values (system items, packs) mostly lie in the window that
    // their key came from: no second read of the file for them.
    const uint64_t from = klv.valueOffset();
    if (!m_window.empty() && from >= m_windowOffset && klv.end() <= m_windowOffset + m_window.size()) {
        std::copy_n(m_window.data() + (from - m_windowOffset), v.size(), v.data());
        return;
    }
    readExact(from, v.data(), v.size());
}

uint64_t ReaderCore::findHeaderPartition()
{
    if (m_runInKnown)
        return m_runIn;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(m_size, kMaxRunIn + 16));
    std::vector<uint8_t> buf(n);
    readExact(0, buf.data(), n);
    for (size_t i = 0; i + 16 <= n; ++i) {
        if (buf[i] != 0x06 || buf[i + 1] != 0x0E)
            continue;
        const KLVKey k(buf.data() + i);
        if (isPartitionKey(k) && k[13] == 0x02) {
            m_runIn = i;
            m_runInKnown = true;
            return i;
        }
    }
    fail("no header partition in the first " + std::to_string(n) + " bytes: not an MXF file");
}

bool ReaderCore::readPartition(uint64_t offset, PartitionInfo *out, bool complete)
{
    Klv klv;
    if (!readKlv(offset, &klv, complete))
        return false;
    if (!isPartitionKey(klv.key))
        fail("no partition pack" + at(offset) + " (key " + klv.key.toString() + ")");
    if (klv.length > 65536)
        fail("partition pack" + at(offset) + ": value of " + std::to_string(klv.length) + " bytes");
    std::vector<uint8_t> v = readValue(klv, "partition pack");
    PartitionInfo p;
    try {
        p.pack = parsePartitionPack(klv.key, v.data(), v.size());
    } catch (const Error &e) {
        fail(std::string(e.what()) + at(offset));
    }
    p.offset = offset;
    if (m_mode == ZarkitValidationStrict && p.pack.thisPartition + m_runIn != offset)
        fail("partition pack" + at(offset) + " gives its own place as " + std::to_string(p.pack.thisPartition));
    uint64_t after = klv.end();
    Klv fill;
    if (readKlv(after, &fill, false) && isFillKey(fill.key))
        after = fill.end();
    p.essenceOffset = after - p.pack.thisPartition;
    const uint64_t left = m_size - after;
    if (p.pack.headerByteCount > left || p.pack.indexByteCount > left - p.pack.headerByteCount) {
        if (complete)
            fail("partition" + at(offset) + ": header metadata of " + std::to_string(p.pack.headerByteCount) +
                 " bytes and index of " + std::to_string(p.pack.indexByteCount) +
                 " bytes run past the end of the file (" + std::to_string(left) + " bytes left)");
        return false;
    }
    p.essenceStart = after + p.pack.headerByteCount + p.pack.indexByteCount;
    *out = p;
    return true;
}

void ReaderCore::addPartition(const PartitionInfo &p)
{
    // Kept sorted by offset; binary search keeps many partitions cheap.
    auto it = std::lower_bound(partitions.begin(), partitions.end(), p.offset,
                               [](const PartitionInfo &q, uint64_t o) { return q.offset < o; });
    if (it != partitions.end() && it->offset == p.offset)
        return;
    partitions.insert(it, p);
    if (p.pack.kind() == PartitionKind::Footer)
        closedFile = true;
}

void ReaderCore::addIndexLocation(uint64_t offset)
{
    auto it = std::lower_bound(m_indexLocations.begin(), m_indexLocations.end(), offset,
                               [](const IndexLocation &l, uint64_t o) { return l.offset < o; });
    if (it != m_indexLocations.end() && it->offset == offset)
        return;
    m_indexLocations.insert(it, IndexLocation{offset, false});
}

void ReaderCore::scanIndexRegion(const PartitionInfo &p)
{
    if (p.pack.indexByteCount == 0)
        return;
    uint64_t pos = p.essenceStart - p.pack.indexByteCount;
    const uint64_t end = p.essenceStart;
    while (pos < end) {
        Klv klv;
        readKlv(pos, &klv, true);
        if (klv.end() > end)
            fail("index element" + at(pos) + " runs past its partition's index (" + std::to_string(end) + ")");
        if (isIndexSegmentKey(klv.key))
            addIndexLocation(pos);
        pos = klv.end();
    }
}

void ReaderCore::readHeaderMetadata(const PartitionInfo &p)
{
    const uint64_t start = p.essenceStart - p.pack.indexByteCount - p.pack.headerByteCount;
    if (p.pack.headerByteCount > kMaxValueInMemory)
        fail("header metadata" + at(start) + ": " + std::to_string(p.pack.headerByteCount) + " bytes");
    std::vector<uint8_t> region(static_cast<size_t>(p.pack.headerByteCount));
    readExact(start, region.data(), region.size());
    if (metadata)
        metadata->startHeaderMetadata(p.pack);
    try {
        roots = HeaderMetadataBuilder::build(region.data(), region.size(), start,
                                             [this](const std::shared_ptr<MetadataRoot> &s) {
                                                 if (metadata)
                                                     metadata->metadataSet(s);
                                             },
                                             [this](const KLVKey &key, const uint8_t *data, size_t length) {
                                                 // NRT text a writer put behind the sets.
                                                 if (metadata && length > 0 &&
                                                     key.startsWith(keys::genericStreamDataPrefix, 12))
                                                     metadata->nrtMetadata(data, length);
                                             });
    } catch (const Error &e) {
        fail(e.what());
    }
    headerRead = true;
    if (metadata)
        metadata->headerMetadata(roots);
}

void ReaderCore::readHeader()
{
    if (headerRead)
        return;
    const uint64_t h = findHeaderPartition();
    PartitionInfo p;
    readPartition(h, &p, true);
    addPartition(p);
    scanIndexRegion(p);
    if (p.pack.headerByteCount == 0)
        fail("header partition" + at(h) + " holds no header metadata");
    reportStructure(m_reported);
    readHeaderMetadata(p);
}

void ReaderCore::reportStructure(size_t from)
{
    if (!structure) {
        m_reported = partitions.size();
        return;
    }
    if (!m_contextGiven) {
        structure->setContext(this);
        m_contextGiven = true;
    }
    structure->startStructure();
    for (size_t i = from; i < partitions.size(); ++i) {
        structure->partitionKey(partitions[i].pack.key);
        structure->partitionPack(partitions[i].pack.key, partitions[i].pack, partitions[i].essenceOffset);
    }
    m_reported = partitions.size();
    if (haveRip)
        structure->randomIndexPack(rip);
    structure->endStructure(static_cast<int>(partitions.size()));
}

uint64_t ReaderCore::partitionEnd(size_t i) const
{
    if (i + 1 < partitions.size())
        return partitions[i + 1].offset;
    return m_walking ? m_walkPos : m_size;
}

void ReaderCore::readGenericStream(const PartitionInfo &p, uint64_t end)
{
    uint64_t pos = p.essenceStart;
    while (pos < end) {
        Klv klv;
        if (!readKlv(pos, &klv, false) || klv.end() > end)
            break;
        if (klv.key.startsWith(keys::genericStreamDataPrefix, 12) && metadata && klv.length > 0) {
            const std::vector<uint8_t> v = readValue(klv, "generic stream element");
            metadata->nrtMetadata(v.data(), v.size());
        }
        pos = klv.end();
    }
}

void ReaderCore::locate(int start)
{
    refreshSize();
    if (!headerRead)
        readHeader();
    const size_t before = m_reported;
    const uint64_t h = m_runIn;
    const PartitionPack header = partitions.front().pack; // a copy: partitions grows below

    // The random index pack at the very end, when there is one.
    if (!haveRip && m_size >= h + 4 + 17) {
        uint8_t tail[4];
        readExact(m_size - 4, tail, 4);
        const uint64_t len = uint64_t(tail[0]) << 24 | uint64_t(tail[1]) << 16 | uint64_t(tail[2]) << 8 | tail[3];
        if (len >= 17 + 4 && len <= m_size - h) {
            Klv klv;
            if (readKlv(m_size - len, &klv, false) && klv.key == keys::randomIndexPack && klv.end() == m_size) {
                const std::vector<uint8_t> v = readValue(klv, "random index pack");
                try {
                    rip = parseRandomIndexPack(v.data(), v.size());
                } catch (const Error &e) {
                    fail(std::string(e.what()) + at(klv.offset));
                }
                haveRip = true;
            }
        }
    }

    if (haveRip) {
        for (const auto &e : rip) {
            if (e.byteOffset >= m_size - h)
                fail("random index pack names a partition at " + std::to_string(e.byteOffset) +
                     ", past the end of the file (" + std::to_string(m_size) + " bytes)");
            PartitionInfo p;
            readPartition(h + e.byteOffset, &p, true);
            addPartition(p);
            scanIndexRegion(p);
        }
    } else if (header.footerPartition != 0) {
        if (header.footerPartition >= m_size - h)
            fail("footer partition at " + std::to_string(header.footerPartition) +
                 " lies past the end of the file (" + std::to_string(m_size) + " bytes): the file is cut short");
        uint64_t off = h + header.footerPartition;
        // Back from the footer along the previous-partition links.
        for (size_t guard = 0; guard < 1000000; ++guard) {
            PartitionInfo p;
            readPartition(off, &p, true);
            addPartition(p);
            scanIndexRegion(p);
            if (p.pack.kind() == PartitionKind::Header || off == h)
                break;
            const uint64_t prev = h + p.pack.previousPartition;
            if (p.pack.previousPartition >= p.pack.thisPartition || prev >= off)
                fail("partition" + at(off) + ": previous partition link does not go back");
            off = prev;
        }
    } else if (start == -1) {
        m_walking = true;
        m_walkPos = partitions.front().essenceStart;
        walk(false);
    }
    if (m_mode == ZarkitValidationStrict && header.footerPartition != 0 && !closedFile)
        fail("the header names a footer partition at " + std::to_string(header.footerPartition) +
             " that is not there: the file is cut short");
    if (m_mode == ZarkitValidationStrict && closedFile && !m_walking) {
        // What follows the footer's index is the random index pack at most;
        // an element cut short there means the file is.
        uint64_t pos = partitions.back().essenceStart;
        while (pos < m_size) {
            Klv klv;
            readKlv(pos, &klv, true);
            pos = klv.end();
        }
    }

    for (size_t i = 0; i < partitions.size(); ++i)
        if (partitions[i].pack.isGenericStream())
            readGenericStream(partitions[i], partitionEnd(i));
    reportStructure(before);
}

void ReaderCore::walk(bool reportNew)
{
    const size_t before = m_reported;
    uint64_t pos = m_walkPos;
    while (pos < m_size) {
        Klv klv;
        if (!readKlv(pos, &klv, false))
            break;
        if (isPartitionKey(klv.key)) {
            PartitionInfo p;
            if (!readPartition(pos, &p, false))
                break;
            addPartition(p);
            scanIndexRegion(p);
            pos = p.essenceStart;
            continue;
        }
        if (klv.key == keys::randomIndexPack) {
            const std::vector<uint8_t> v = readValue(klv, "random index pack");
            try {
                rip = parseRandomIndexPack(v.data(), v.size());
            } catch (const Error &e) {
                fail(std::string(e.what()) + at(klv.offset));
            }
            haveRip = true;
            pos = klv.end();
            break;
        }
        if (isIndexSegmentKey(klv.key))
            addIndexLocation(pos);
        pos = klv.end();
    }
    m_walkPos = pos;
    if (reportNew)
        reportStructure(before);
}

void ReaderCore::readIndex(uint32_t indexSID, bool all)
{
    if (index)
        index->startIndex();
    for (auto &l : m_indexLocations) {
        if (!all && l.reported)
            continue;
        Klv klv;
        readKlv(l.offset, &klv, true);
        const std::vector<uint8_t> v = readValue(klv, "index table segment");
        IndexTableSegment s;
        try {
            s = parseIndexTableSegment(v.data(), v.size(), l.offset);
        } catch (const Error &e) {
            fail(std::string(e.what()) + at(l.offset));
        }
        l.reported = true;
        if (index && (indexSID == 0 || s.indexSID == indexSID))
            index->indexTableSegment(s);
    }
    if (index)
        index->endIndex();
}

void ReaderCore::dispatchElement(const Klv &klv, uint32_t bodySID, KLVKey *firstKey, bool *inPackage)
{
    const bool sys = isSystemItemKey(klv.key);
    const bool ess = isEssenceElementKey(klv.key);
    if (isFillKey(klv.key)) {
        if (gcStructure)
            gcStructure->fill(klv.offset, klv.length);
        return;
    }
    if (!sys && !ess) {
        if (gcStructure)
            gcStructure->unknownElement(klv.key, klv.offset);
        return;
    }
    // A content package starts with the element that started the first
    // package of this body (a system item when there is one).
    if (firstKey->isZero())
        *firstKey = klv.key;
    if (klv.key == *firstKey) {
        if (*inPackage && gcStructure)
            gcStructure->endContentPackage();
        *inPackage = true;
        if (gcStructure)
            gcStructure->startContentPackage(bodySID, klv.offset);
    }
    if (gcStructure) {
        if (sys)
            gcStructure->systemItem(klv.key, klv.valueOffset(), klv.length);
        else
            gcStructure->element(klv.key, klv.valueOffset(), klv.length);
    }
    const bool wanted = essence && essence->acceptElement(klv.key);
    const bool systemWanted = sys && system;
    if (!wanted && !systemWanted)
        return;
    // One buffer for the small elements of the walk; a large one is not
    // kept once handled.
    std::vector<uint8_t> large;
    std::vector<uint8_t> &v = klv.length <= 65536 ? m_element : large;
    readValue(klv, "essence element", v);
    if (systemWanted) {
        try {
            if (klv.key[13] == 0x01 && klv.key[14] == 0x01) {
                system->systemMetadataPack(parseSystemMetadataPack(v.data(), v.size()));
            } else if (klv.key[13] == 0x01 && klv.key[14] == 0x02) {
                const auto items = parseCompactMetadataSet(v.data(), v.size());
                switch (klv.key[15]) {
                case 0x01: system->packageMetadata(items); break;
                case 0x02: system->pictureMetadata(items); break;
                case 0x03: system->soundMetadata(items); break;
                default: system->dataMetadata(items); break;
                }
            } else {
                system->controlElement(klv.key, v.data(), v.size());
            }
        } catch (const Error &e) {
            fail(std::string(e.what()) + at(klv.offset));
        }
    }
    if (wanted) {
        switch (klv.key[12]) {
        case 0x05: case 0x15: essence->pictureElement(klv.key, v.data(), v.size()); break;
        case 0x06: case 0x16: essence->soundElement(klv.key, v.data(), v.size()); break;
        case 0x07: case 0x17: essence->dataElement(klv.key, v.data(), v.size()); break;
        case 0x18: essence->compoundElement(klv.key, v.data(), v.size()); break;
        default: essence->otherElement(klv.key, v.data(), v.size()); break;
        }
    }
}

void ReaderCore::readEssence(uint32_t bodySID, int64_t fromOffset)
{
    if (gcStructure)
        gcStructure->startEssence();
    for (size_t i = 0; i < partitions.size(); ++i) {
        const PartitionInfo p = partitions[i]; // handlers may make the list grow
        if (p.pack.bodySID == 0 || p.pack.isGenericStream() || (bodySID != 0 && p.pack.bodySID != bodySID))
            continue;
        const uint64_t end = partitionEnd(i);
        uint64_t pos = p.essenceStart;
        if (gcStructure)
            gcStructure->startBody(p.pack.bodySID, pos);
        KLVKey firstKey;
        bool inPackage = false;
        const uint64_t skipTo = fromOffset > 0 ? pos + static_cast<uint64_t>(fromOffset) : pos;
        while (pos < end) {
            Klv klv;
            if (!readKlv(pos, &klv, !m_walking))
                break; // an open file ends here for now
            if (klv.end() > end) {
                if (m_walking && i + 1 == partitions.size())
                    break;
                fail("essence element" + at(pos) + " runs into the next partition at " + std::to_string(end));
            }
            if (isPartitionKey(klv.key) || klv.key == keys::randomIndexPack)
                break;
            if (pos >= skipTo)
                dispatchElement(klv, p.pack.bodySID, &firstKey, &inPackage);
            pos = klv.end();
        }
        if (inPackage && gcStructure)
            gcStructure->endContentPackage();
        if (gcStructure)
            gcStructure->endBody(p.pack.bodySID);
    }
    if (gcStructure)
        gcStructure->endEssence();
}

void ReaderCore::sequentialRead()
{
    refreshSize();
    uint64_t pos = findHeaderPartition();
    if (structure) {
        structure->setContext(this);
        structure->startStructure();
    }
    if (index)
        index->startIndex();
    bool essenceStarted = false;
    uint32_t bodySID = 0;
    bool genericStream = false;
    KLVKey firstKey;
    bool inPackage = false;
    uint64_t indexEnd = 0;
    // A file whose header names its footer is complete: a cut is an error.
    bool expectComplete = false;
    while (pos < m_size) {
        Klv klv;
        if (!readKlv(pos, &klv, expectComplete))
            break;
        if (isPartitionKey(klv.key)) {
            PartitionInfo p;
            if (!readPartition(pos, &p, expectComplete))
                break;
            if (partitions.empty())
                expectComplete = m_mode == ZarkitValidationStrict && p.pack.footerPartition != 0;
            if (inPackage && gcStructure)
                gcStructure->endContentPackage();
            inPackage = false;
            firstKey = KLVKey();
            addPartition(p);
            if (structure) {
                structure->partitionKey(p.pack.key);
                structure->partitionPack(p.pack.key, p.pack, p.essenceOffset);
            }
            if (!headerRead && p.pack.headerByteCount > 0)
                readHeaderMetadata(p);
            bodySID = p.pack.bodySID;
            genericStream = p.pack.isGenericStream();
            pos = p.essenceStart - p.pack.indexByteCount;
            indexEnd = p.essenceStart;
            continue;
        }
        if (klv.key == keys::randomIndexPack) {
            const std::vector<uint8_t> v = readValue(klv, "random index pack");
            try {
                rip = parseRandomIndexPack(v.data(), v.size());
            } catch (const Error &e) {
                fail(std::string(e.what()) + at(klv.offset));
            }
            haveRip = true;
            if (structure)
                structure->randomIndexPack(rip);
            break;
        }
        if (isIndexSegmentKey(klv.key)) {
            if (index) {
                const std::vector<uint8_t> v = readValue(klv, "index table segment");
                try {
                    const IndexTableSegment s = parseIndexTableSegment(v.data(), v.size(), pos);
                    index->indexTableSegment(s);
                } catch (const Error &e) {
                    fail(std::string(e.what()) + at(pos));
                }
            }
        } else if (pos >= indexEnd && genericStream) {
            if (klv.key.startsWith(keys::genericStreamDataPrefix, 12) && metadata && klv.length > 0) {
                const std::vector<uint8_t> v = readValue(klv, "generic stream element");
                metadata->nrtMetadata(v.data(), v.size());
            }
        } else if (pos >= indexEnd && bodySID != 0 && !isFillKey(klv.key)) {
            if (!essenceStarted) {
                essenceStarted = true;
                if (gcStructure)
                    gcStructure->startEssence();
            }
            dispatchElement(klv, bodySID, &firstKey, &inPackage);
        }
        pos = klv.end();
    }
    if (inPackage && gcStructure)
        gcStructure->endContentPackage();
    if (essenceStarted && gcStructure)
        gcStructure->endEssence();
    if (index)
        index->endIndex();
    if (expectComplete && !closedFile)
        fail("the header names a footer partition that is not there: the file is cut short");
    if (structure)
        structure->endStructure(static_cast<int>(partitions.size()));
}

} // namespace zarkit
