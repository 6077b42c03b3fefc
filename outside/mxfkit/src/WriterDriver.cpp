// OP1a layout of one body partition with frame-wrapped essence.
#include "ZarkitWriter.h"

#include "ZarkitMetadataFactory.h"

#include <algorithm>
#include <sstream>

namespace zarkit {

namespace {

KLVKey SetKey(uint8_t kind) { return KLVKey({6, 0x0E, 0x2B, 0x34, 2, 0x53, 1, 1, 0x0D, 1, 1, 1, 1, 1, kind, 0}); }

enum SetKind : uint8_t {
    kPreface = 0x2F,
    kIdentification = 0x30,
    kContentStorage = 0x18,
    kEssenceContainerData = 0x23,
    kMaterialPackage = 0x36,
    kSourcePackage = 0x37,
    kTrack = 0x3B,
    kSequence = 0x0F,
    kSourceClip = 0x11,
    kTimecodeComponent = 0x14,
    kMultipleDescriptor = 0x44,
    kCdciDescriptor = 0x28,
    kWaveDescriptor = 0x48,
    kAncDescriptor = 0x5C,
};

const KLVKey kPictureDef({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 1, 3, 2, 2, 1, 0, 0, 0});
const KLVKey kSoundDef({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 1, 3, 2, 2, 2, 0, 0, 0});
const KLVKey kDataDef({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 1, 3, 2, 2, 3, 0, 0, 0});
const KLVKey kTimecodeDef({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 1, 1, 3, 2, 1, 1, 0, 0, 0});
const KLVKey kMultipleWrappings({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 3, 0x0D, 1, 3, 1, 2, 0x7F, 1, 0});

constexpr uint32_t kBodySID = 1;
constexpr uint32_t kNrtSID = 3;
const KLVKey kGenericStreamData({6, 0x0E, 0x2B, 0x34, 1, 1, 1, 0x0C, 0x0D, 1, 5, 9, 1, 0, 0, 0});

KLVKey PictureKey() { KLVKey k = labels::pictureElementAvc; k[15] = 1; return k; }
KLVKey SoundKey(size_t count, size_t index)
{
    KLVKey k = labels::soundElementBwf;
    k[13] = uint8_t(count);
    k[15] = uint8_t(index + 1);
    return k;
}
// Key 16, BER length 4, then the 57 bytes of the system metadata pack.
constexpr uint32_t kSystemItemBytes = 16 + 4 + 57;

uint32_t TrackNumber(const KLVKey &k) { return uint32_t(k[12]) << 24 | uint32_t(k[13]) << 16 | uint32_t(k[14]) << 8 | k[15]; }

struct Sets {
    std::vector<std::pair<uint8_t, std::vector<LocalItem>>> list;
    const ZarkitDriverConfiguration &config;
    void add(uint8_t kind, std::vector<LocalItem> items)
    {
        if (config.extendSet)
            config.extendSet(kind, items);
        list.emplace_back(kind, std::move(items));
    }
};

class CountingUIDs : public MXFUIDGenerator {
public:
    Binary16 generate() override
    {
        Binary16 u{};
        u[0] = 0x4B;
        for (int i = 0; i < 8; ++i)
            u[15 - i] = uint8_t(++m_count >> (8 * i));
        u[6] = (u[6] & 0x0F) | 0x40;
        u[8] = (u[8] & 0x3F) | 0x80;
        return u;
    }

private:
    uint64_t m_count = 0;
};

} // namespace

ZarkitDriver::ZarkitDriver(std::shared_ptr<ZarkitSource> source, std::shared_ptr<ZarkitDriverConfiguration> configuration)
    : m_source(std::move(source)), m_config(std::move(configuration))
{
    if (!m_source || !m_config)
        throw Error("driver: no source or configuration");
    if (!m_config->uids)
        m_config->uids = std::make_shared<CountingUIDs>();
    if (m_config->editRate.numerator <= 0 || m_config->editRate.denominator <= 0)
        throw Error("driver: edit rate must be positive");
}

std::shared_ptr<ZarkitDriver> createZarkitDriver(std::shared_ptr<ZarkitSource> source,
                                                 std::shared_ptr<ZarkitDriverConfiguration> configuration)
{
    try {
        return std::make_shared<ZarkitDriver>(std::move(source), std::move(configuration));
    } catch (const Error &) {
        return nullptr;
    }
}

std::vector<uint8_t> ZarkitDriver::headerMetadata(int64_t duration)
{
    const ZarkitDriverConfiguration &c = *m_config;
    size_t next = 0;
    auto uid = [&]() -> Binary16 {
        if (next == m_uids.size())
            m_uids.push_back(c.uids->generate());
        return m_uids[next++];
    };
    Sets sets{{}, c};
    const Binary16 preface = uid(), identification = uid(), storage = uid(), ecd = uid();
    const Binary16 material = uid(), file = uid();

    struct TrackPlan {
        uint32_t id;
        KLVKey def;
        uint32_t number;
        bool timecode;
    };
    std::vector<TrackPlan> plan{{1, kTimecodeDef, 0, true}};
    if (c.hasPicture)
        plan.push_back({2, kPictureDef, TrackNumber(PictureKey()), false});
    for (size_t i = 0; i < c.sound.size(); ++i)
        plan.push_back({uint32_t(3 + i), kSoundDef, TrackNumber(SoundKey(c.sound.size(), i)), false});
    const uint32_t ancTrack = uint32_t(3 + c.sound.size());
    if (c.ancData)
        plan.push_back({ancTrack, kDataDef, TrackNumber(labels::ancElement), false});

    UMID zero;
    auto package = [&](bool isMaterial, const Binary16 &packageUid, const Binary16 *descriptor) {
        std::vector<std::vector<uint8_t>> trackRefs;
        for (const TrackPlan &t : plan) {
            const Binary16 track = uid(), sequence = uid(), component = uid();
            trackRefs.push_back(item::uid(track));
            sets.add(kTrack, {{0x3C0A, item::uid(track)},
                              {0x4801, item::u32(t.id)},
                              {0x4804, item::u32(isMaterial ? 0 : t.number)},
                              {0x4B01, item::rational(c.editRate)},
                              {0x4B02, item::u64(0)},
                              {0x4803, item::uid(sequence)}});
            sets.add(kSequence, {{0x3C0A, item::uid(sequence)},
                                 {0x0201, item::ul(t.def)},
                                 {0x0202, item::u64(uint64_t(duration))},
                                 {0x1001, item::batch({item::uid(component)}, 16)}});
            if (t.timecode) {
                sets.add(kTimecodeComponent, {{0x3C0A, item::uid(component)},
                                              {0x0201, item::ul(t.def)},
                                              {0x0202, item::u64(uint64_t(duration))},
                                              {0x1502, item::u16(c.roundedTimecodeBase)},
                                              {0x1501, item::u64(uint64_t(c.startTimecode))},
                                              {0x1503, item::u8(c.dropFrame ? 1 : 0)}});
            } else {
                sets.add(kSourceClip, {{0x3C0A, item::uid(component)},
                                       {0x0201, item::ul(t.def)},
                                       {0x0202, item::u64(uint64_t(duration))},
                                       {0x1201, item::u64(0)},
                                       {0x1101, item::umid(isMaterial ? c.filePackage : zero)},
                                       {0x1102, item::u32(isMaterial ? t.id : 0)}});
            }
        }
        std::vector<LocalItem> items{{0x3C0A, item::uid(packageUid)},
                                     {0x4401, item::umid(isMaterial ? c.materialPackage : c.filePackage)},
                                     {0x4405, item::timestamp(c.created)},
                                     {0x4404, item::timestamp(c.created)},
                                     {0x4403, item::batch(trackRefs, 16)}};
        if (isMaterial && !c.materialName.empty())
            items.push_back({0x4402, item::utf16(c.materialName)});
        if (descriptor)
            items.push_back({0x4701, item::uid(*descriptor)});
        sets.add(isMaterial ? kMaterialPackage : kSourcePackage, std::move(items));
    };

    std::vector<KLVKey> containers;
    if (c.hasPicture)
        containers.push_back(c.picture.essenceContainer);
    if (!c.sound.empty())
        containers.push_back(labels::bwfFrameWrapped);
    if (c.ancData)
        containers.push_back(labels::ancFrameWrapped);
    std::vector<std::vector<uint8_t>> containerItems;
    for (const KLVKey &k : containers)
        containerItems.push_back(item::ul(k));

    sets.add(kPreface, {{0x3C0A, item::uid(preface)},
                        {0x3B02, item::timestamp(c.created)},
                        {0x3B05, item::u16(0x0103)},
                        {0x3B07, item::u32(1)},
                        {0x3B03, item::uid(storage)},
                        {0x3B09, item::ul(labels::op1a)},
                        {0x3B0A, item::batch(containerItems, 16)},
                        {0x3B0B, item::batch({}, 16)},
                        {0x3B06, item::batch({item::uid(identification)}, 16)}});
    const Binary16 generation = uid();
    sets.add(kIdentification, {{0x3C0A, item::uid(identification)},
                               {0x3C09, item::uid(generation)},
                               {0x3C01, item::utf16(c.companyName)},
                               {0x3C02, item::utf16(c.productName)},
                               {0x3C04, item::utf16(c.versionString)},
                               {0x3C05, item::uid(c.productUID)},
                               {0x3C06, item::timestamp(c.created)}});
    sets.add(kContentStorage, {{0x3C0A, item::uid(storage)},
                               {0x1901, item::batch({item::uid(material), item::uid(file)}, 16)},
                               {0x1902, item::batch({item::uid(ecd)}, 16)}});
    sets.add(kEssenceContainerData, {{0x3C0A, item::uid(ecd)},
                                     {0x2701, item::umid(c.filePackage)},
                                     {0x3F06, item::u32(c.indexSID)},
                                     {0x3F07, item::u32(kBodySID)}});
    package(true, material, nullptr);

    // Descriptors: one per essence track, under a multiple descriptor when
    // there are several.
    const size_t essenceTracks = (c.hasPicture ? 1 : 0) + c.sound.size() + (c.ancData ? 1 : 0);
    const Binary16 top = uid();
    std::vector<Binary16> subs;
    for (size_t i = 0; i < essenceTracks; ++i)
        subs.push_back(essenceTracks > 1 ? uid() : top);
    package(false, file, &top);
    if (essenceTracks > 1) {
        std::vector<std::vector<uint8_t>> refs;
        for (const Binary16 &s : subs)
            refs.push_back(item::uid(s));
        sets.add(kMultipleDescriptor, {{0x3C0A, item::uid(top)},
                                       {0x3001, item::rational(c.editRate)},
                                       {0x3002, item::u64(uint64_t(duration))},
                                       {0x3004, item::ul(kMultipleWrappings)},
                                       {0x3F01, item::batch(refs, 16)}});
    }
    size_t sub = 0;
    if (c.hasPicture) {
        const PictureTrackDescription &p = c.picture;
        std::vector<std::vector<uint8_t>> lines;
        for (int32_t l : p.videoLineMap)
            lines.push_back(item::u32(uint32_t(l)));
        std::vector<LocalItem> items{{0x3C0A, item::uid(subs[sub++])},
                                     {0x3006, item::u32(2)},
                                     {0x3001, item::rational(c.editRate)},
                                     {0x3002, item::u64(uint64_t(duration))},
                                     {0x3004, item::ul(p.essenceContainer)},
                                     {0x320C, item::u8(p.frameLayout)},
                                     {0x3203, item::u32(p.storedWidth)},
                                     {0x3202, item::u32(p.storedHeight)},
                                     {0x3209, item::u32(p.displayWidth ? p.displayWidth : p.storedWidth)},
                                     {0x3208, item::u32(p.displayHeight ? p.displayHeight : p.storedHeight)},
                                     {0x320E, item::rational(p.aspectRatio)},
                                     {0x320D, item::batch(lines, 4)},
                                     {0x3201, item::ul(p.pictureEssenceCoding)},
                                     {0x3301, item::u32(p.componentDepth)},
                                     {0x3302, item::u32(p.horizontalSubsampling)},
                                     {0x3308, item::u32(p.verticalSubsampling)}};
        if (!p.colorPrimaries.isZero())
            items.push_back({0x3219, item::ul(p.colorPrimaries)});
        if (!p.transferCharacteristic.isZero())
            items.push_back({0x3210, item::ul(p.transferCharacteristic)});
        if (!p.codingEquations.isZero())
            items.push_back({0x321A, item::ul(p.codingEquations)});
        sets.add(kCdciDescriptor, std::move(items));
    }
    for (size_t i = 0; i < c.sound.size(); ++i) {
        const SoundTrackDescription &s = c.sound[i];
        const uint32_t blockAlign = s.channels * ((s.quantizationBits + 7) / 8);
        const uint32_t rate = s.samplingRate.denominator ? uint32_t(s.samplingRate.numerator / s.samplingRate.denominator) : 0;
        sets.add(kWaveDescriptor, {{0x3C0A, item::uid(subs[sub++])},
                                   {0x3006, item::u32(uint32_t(3 + i))},
                                   {0x3001, item::rational(c.editRate)},
                                   {0x3002, item::u64(uint64_t(duration))},
                                   {0x3004, item::ul(labels::bwfFrameWrapped)},
                                   {0x3D03, item::rational(s.samplingRate)},
                                   {0x3D02, item::u8(1)},
                                   {0x3D07, item::u32(s.channels)},
                                   {0x3D01, item::u32(s.quantizationBits)},
                                   {0x3D0A, item::u16(uint16_t(blockAlign))},
                                   {0x3D09, item::u32(blockAlign * rate)}});
    }
    if (c.ancData)
        sets.add(kAncDescriptor, {{0x3C0A, item::uid(subs[sub++])},
                                  {0x3006, item::u32(ancTrack)},
                                  {0x3001, item::rational(c.editRate)},
                                  {0x3002, item::u64(uint64_t(duration))},
                                  {0x3004, item::ul(labels::ancFrameWrapped)}});

    // Serialise into memory with a writer of its own, so that the rewrite at
    // finish produces the same bytes but for the values that changed.
    auto buffer = std::make_shared<std::ostringstream>();
    ZarkitWriter local(buffer);
    local.writePrimer();
    for (const auto &s : sets.list)
        local.writeSet(SetKey(s.first), s.second);
    const std::string text = buffer->str();
    const std::vector<uint8_t> bytes(text.begin(), text.end());
    if (!m_writer)
        return bytes;
    // The writer chain sees the sets as a model and may edit it; the model is
    // then coded with the chain's metadata factory.
    std::vector<std::shared_ptr<MetadataRoot>> model = parseHeaderMetadata(bytes);
    m_writer->metadataModel(model);
    return codeHeaderMetadata(model, m_writer->getMetadataFactory());
}

void ZarkitDriver::attachWriter(std::shared_ptr<ZarkitWriter> writer)
{
    if (!writer)
        throw Error("driver: no writer");
    if (m_writer)
        throw Error("driver: a writer is attached already");
    m_writer = std::move(writer);
    m_writer->startFile();
    const ZarkitDriverConfiguration &c = *m_config;
    std::vector<KLVKey> containers;
    if (c.hasPicture)
        containers.push_back(c.picture.essenceContainer);
    if (!c.sound.empty())
        containers.push_back(labels::bwfFrameWrapped);
    if (c.ancData)
        containers.push_back(labels::ancFrameWrapped);

    m_header.key = partitionKey(PartitionKind::Header, 0x01); // open incomplete until finish
    m_header.majorVersion = 1;
    m_header.minorVersion = 3;
    m_header.kagSize = c.kag;
    m_header.thisPartition = m_writer->position();
    m_header.operationalPattern = labels::op1a;
    m_header.essenceContainers = containers;
    if (c.essenceInHeaderPartition)
        m_header.bodySID = kBodySID;
    const std::vector<uint8_t> metadata = headerMetadata(0);
    // The header byte count is known before writing: metadata plus KAG fill.
    uint64_t packLength = 16 + 4 + encodePartitionPack(m_header).size();
    auto kagEnd = [&](uint64_t used) {
        if (c.kag <= 1 || used % c.kag == 0)
            return used;
        uint64_t gap = c.kag - used % c.kag;
        while (gap < 20)
            gap += c.kag;
        return used + gap;
    };
    const uint64_t afterPack = kagEnd(packLength);
    m_header.headerByteCount = kagEnd(afterPack + metadata.size() + c.headerMetadataRoom) - afterPack;
    m_writer->writePartitionPack(m_header);
    m_headerMetadataStart = m_writer->position();
    m_headerMetadataLength = metadata.size();
    // The writer fills the area to its end at endMetadata, behind what the
    // chain added; a filter may lay out an index area behind it.
    m_writer->startMetadata();
    m_writer->writeBytes(metadata);
    m_writer->endMetadata();

    if (c.essenceInHeaderPartition) {
        m_bodyOffset = m_header.thisPartition;
        m_bodyEssenceStart = m_writer->position();
        return;
    }
    m_body = m_header;
    m_body.key = partitionKey(PartitionKind::Body, 0x04);
    m_body.thisPartition = m_writer->position();
    m_body.previousPartition = m_header.thisPartition;
    m_body.headerByteCount = 0;
    m_body.bodySID = kBodySID;
    m_bodyOffset = m_body.thisPartition;
    m_writer->writePartitionPack(m_body);
    m_bodyEssenceStart = m_writer->position();
}

void ZarkitDriver::writeEditUnit()
{
    if (!m_writer || m_finished)
        throw Error("driver: edit unit without an open file");
    const ZarkitDriverConfiguration &c = *m_config;
    IndexEntry entry;
    entry.flags = 0x80; // every edit unit starts at a random access point
    entry.streamOffset = m_streamOffset;
    const uint64_t start = m_writer->position();
    if (c.systemItem) {
        // System metadata pack: bitmap (user stamp present), rate, type,
        // channel handle, continuity count, label, creation stamp, user stamp.
        std::vector<uint8_t> pack(57, 0);
        pack[0] = 0x08;
        const uint16_t continuity = uint16_t(m_entries.size());
        pack[5] = uint8_t(continuity >> 8);
        pack[6] = uint8_t(continuity);
        std::copy(m_source->userStamp.begin(), m_source->userStamp.end(), pack.begin() + 40);
        m_writer->writeKLV(labels::systemMetadataPack, pack.data(), pack.size());
    }
    if (c.hasPicture) {
        if (!m_source->picture.data && m_source->picture.length)
            throw Error("driver: picture buffer missing");
        m_writer->writeKLV(PictureKey(), m_source->picture.data, m_source->picture.length);
    }
    for (size_t i = 0; i < c.sound.size(); ++i) {
        entry.sliceOffset.push_back(uint32_t(m_writer->position() - start));
        const ZarkitSource::Span s = i < m_source->sound.size() ? m_source->sound[i] : ZarkitSource::Span{};
        m_writer->writeKLV(SoundKey(c.sound.size(), i), s.data, s.length);
    }
    if (c.ancData) {
        static const uint8_t noPackets[2] = {0, 0};
        const ZarkitSource::Span &d = m_source->data;
        if (d.data && d.length)
            m_writer->writeKLV(labels::ancElement, d.data, d.length);
        else
            m_writer->writeKLV(labels::ancElement, noPackets, sizeof noPackets);
    }
    m_streamOffset += m_writer->position() - start;
    m_entries.push_back(std::move(entry));
}

void ZarkitDriver::finish()
{
    if (!m_writer || m_finished)
        throw Error("driver: finish without an open file");
    m_finished = true;
    const ZarkitDriverConfiguration &c = *m_config;
    const int64_t duration = editUnitCount();
    const bool inHeader = c.essenceInHeaderPartition;
    m_writer->fillToKAG(inHeader ? m_header.thisPartition : m_body.thisPartition, c.kag); // the footer starts on the grid
    uint64_t lastPartition = m_bodyOffset;
    std::vector<RandomIndexEntry> genericEntries;
    if (!c.nrtXml.empty()) {
        PartitionPack generic = m_header;
        generic.key = partitionKey(PartitionKind::Body, 0x11);
        generic.thisPartition = m_writer->position();
        generic.previousPartition = lastPartition;
        generic.headerByteCount = 0;
        generic.indexByteCount = 0;
        generic.indexSID = 0;
        generic.bodySID = kNrtSID;
        generic.essenceContainers.clear();
        m_writer->writePartitionPack(generic);
        m_writer->writeKLV(kGenericStreamData, reinterpret_cast<const uint8_t *>(c.nrtXml.data()), c.nrtXml.size());
        m_writer->fillToKAG(generic.thisPartition, c.kag);
        lastPartition = generic.thisPartition;
        genericEntries.push_back({kNrtSID, generic.thisPartition});
    }

    PartitionPack footer = m_header;
    footer.key = partitionKey(PartitionKind::Footer, 0x04);
    footer.thisPartition = m_writer->position();
    footer.previousPartition = lastPartition;
    footer.footerPartition = footer.thisPartition;
    footer.headerByteCount = 0;
    footer.indexSID = c.indexSID;
    footer.bodySID = 0;
    m_footerOffset = footer.thisPartition;

    // Segments of at most 2000 entries keep each entry array in one local item.
    std::vector<IndexTableSegment> segments;
    for (size_t first = 0; first < m_entries.size() || segments.empty(); first += 2000) {
        IndexTableSegment s;
        s.instanceUID = c.uids->generate();
        s.indexEditRate = c.editRate;
        s.indexStartPosition = int64_t(first);
        const size_t n = std::min<size_t>(2000, m_entries.size() - first);
        s.indexDuration = int64_t(n);
        s.indexSID = c.indexSID;
        s.bodySID = kBodySID;
        s.sliceCount = uint8_t(c.sound.size());
        if (c.systemItem)
            s.deltaEntries.push_back({0, 0, 0});
        if (c.hasPicture)
            s.deltaEntries.push_back({0, 0, c.systemItem ? kSystemItemBytes : 0});
        for (size_t i = 0; i < c.sound.size(); ++i)
            s.deltaEntries.push_back({0, uint8_t(i + 1), 0});
        s.indexEntries.assign(m_entries.begin() + long(first), m_entries.begin() + long(first + n));
        segments.push_back(std::move(s));
        if (n == 0)
            break;
    }
    // The index byte count: the segments serialised once to learn their size,
    // then fill to the KAG.
    {
        auto probe = std::make_shared<std::ostringstream>();
        ZarkitWriter local(probe);
        for (const auto &s : segments)
            local.writeIndexTableSegment(s);
        const uint64_t packLength = 16 + 4 + encodePartitionPack(footer).size();
        uint64_t afterPack = packLength;
        if (c.kag > 1 && afterPack % c.kag) {
            uint64_t gap = c.kag - afterPack % c.kag;
            while (gap < 20)
                gap += c.kag;
            afterPack += gap;
        }
        uint64_t end = afterPack + local.position();
        if (c.kag > 1 && end % c.kag) {
            uint64_t gap = c.kag - end % c.kag;
            while (gap < 20)
                gap += c.kag;
            end += gap;
        }
        footer.indexByteCount = end - afterPack;
    }
    m_writer->writePartitionPack(footer);
    m_writer->startIndex();
    for (const auto &s : segments)
        m_writer->writeIndexTableSegment(s);
    m_writer->endIndex();
    std::vector<RandomIndexEntry> rip{{inHeader ? kBodySID : 0, m_header.thisPartition}};
    if (!inHeader)
        rip.push_back({kBodySID, m_bodyOffset});
    rip.insert(rip.end(), genericEntries.begin(), genericEntries.end());
    rip.push_back({0, footer.thisPartition});
    m_writer->writeRandomIndexPack(rip);

    // Final header metadata (same size: only fixed-size values changed) and
    // the closed, complete header and body packs with the footer offset.
    const std::vector<uint8_t> metadata = headerMetadata(m_openEnded ? -1 : duration);
    if (metadata.size() != m_headerMetadataLength)
        throw Error("driver: header metadata changed size");
    m_writer->overwrite(m_headerMetadataStart, metadata);
    m_header.key = partitionKey(PartitionKind::Header, m_openEnded ? 0x02 : 0x04);
    m_header.footerPartition = footer.thisPartition;
    m_body.footerPartition = footer.thisPartition;
    closePack(m_header);
    if (!inHeader)
        closePack(m_body);
    m_writer->endFile();
    m_writer->stream().flush();
    if (!m_writer->stream())
        throw Error("driver: flush failed");
}

// Only the key (its status) and FooterPartition change: the other fields
// stay as the writer chain wrote them (a filter may have declared an index
// area). The pack's length is in the 4-byte form.
void ZarkitDriver::closePack(const PartitionPack &pack)
{
    m_writer->overwrite(pack.thisPartition, std::vector<uint8_t>(pack.key.bytes.begin(), pack.key.bytes.end()));
    std::vector<uint8_t> footer;
    for (int i = 7; i >= 0; --i)
        footer.push_back(uint8_t(pack.footerPartition >> (8 * i)));
    m_writer->overwrite(pack.thisPartition + 44, footer);
}

} // namespace zarkit
