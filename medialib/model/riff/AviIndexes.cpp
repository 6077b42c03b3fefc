// AVI indexes into frame and sample maps: "idx1", the OpenDML super index
// "indx" and its standard indexes "ix00".."ix09".
#include <algorithm>
#include <memory>

#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "model/riff/AviStreams.h"
#include "model/riff/RiffElements.h"

namespace {

constexpr uint32_t kKeyFrameBit = 0x80000000;
constexpr uint64_t kDvFrameBytes = 144000;
constexpr uint64_t kDifSequence = 12000;

bool StreamZeroChunk(uint32_t id) { return (id & 0xFFFF) == (RiffId("00dc") & 0xFFFF); }

// The AAUX source pack of a DV frame: samples per frame, 0 when none.
uint32_t DvFrameSamples(const std::vector<uint8_t>& frame)
{
    for (uint64_t j = 0; j < 5; ++j)
        for (uint64_t k = 0; k < 6; ++k)
        {
            const uint64_t at = j * kDifSequence + (j % 2 == 0 ? 4320 : 480) + k * 1280;
            if (at + 8 > frame.size())
                continue;
            if (frame[at + 3] == 0x50)
            {
                const uint32_t word = uint32_t(frame[at + 4]) | (uint32_t(frame[at + 5]) << 8) |
                                      (uint32_t(frame[at + 6]) << 16) | (uint32_t(frame[at + 7]) << 24);
                return DVAudioSamplesPerFrame(word);
            }
        }
    return 0;
}

} // namespace

void CZtLumriRIFFFileElement::FillFrameMap(CLumriVariableFrameSizeMap&, CLumriVideoFormat&) {}

void CZtLumriRIFFFileElement::FillSampleMap(CLumriVariableSamplePacketSizeMap&, CLumriAudioFormat&) {}

// ---------------------------------------------------------------------------
// idx1

uint64_t CZtLumriIdx1Element::Base()
{
    GetChildren();
    auto* root = dynamic_cast<CZtLumriRIFFFileElement*>(GetRootElement());
    CZtLumriRIFFFileElement* movi = root ? root->FindChild(RiffId("movi")) : nullptr;
    // Without a "movi" list the offsets can only be absolute.
    const uint64_t movie = movi ? movi->GetPayloadOffset() : 0;
    if (!m_entries.empty() && movi && m_entries.front().offset < movie)
        return movie + 4;
    return 8;
}

void CZtLumriIdx1Element::FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format)
{
    const uint64_t base = Base();
    for (const RiffIndexEntry& entry : m_entries)
        if (StreamZeroChunk(entry.chunkId))
        {
            map.AddFrame(base + entry.offset, entry.size, 0, 0, 0);
            format.SetFrameCount(format.GetFrameCount() + 1);
        }
}

void CZtLumriIdx1Element::FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format)
{
    const uint64_t pitch = uint64_t(format.GetBitsPerSample()) * format.GetChannelCount();
    if (pitch == 0)
        return;
    const uint64_t base = Base();
    if (format.GetAudioCodecFlag() == CLumriAudioFormat::kCodecPcm)
    {
        for (const RiffIndexEntry& entry : m_entries)
            if (entry.chunkId == RiffId("01wb"))
            {
                const int64_t samples = static_cast<int64_t>(uint64_t(entry.size) * 8 / pitch);
                map.AddSamplePacket(static_cast<int64_t>(format.GetSampleCount()), int64_t(base + entry.offset), samples,
                                    entry.size, 0, 0);
                format.SetSampleCount(format.GetSampleCount() + uint64_t(samples));
            }
        return;
    }
    if (format.GetAudioCodecFlag() != CLumriAudioFormat::kCodecDv)
        return;
    // Samples per frame run in a cycle of five.
    uint32_t cycle[5] = {1920, 1920, 1920, 1920, 1920};
    uint32_t source = 0;
    if (format.GetAudioCodecData() && format.GetAudioCodecDataLength() >= 4)
    {
        const uint8_t* dvinfo = format.GetAudioCodecData();
        source = uint32_t(dvinfo[0]) | (uint32_t(dvinfo[1]) << 8) | (uint32_t(dvinfo[2]) << 16) | (uint32_t(dvinfo[3]) << 24);
    }
    const uint32_t frameSize = source & 0x3F;
    if (frameSize == 20)
    {
        const uint32_t ntsc[5] = {1600, 1602, 1602, 1602, 1602};
        std::copy(ntsc, ntsc + 5, cycle);
    }
    else if (frameSize != 24)
    {
        CMediaFile* file = GetRootFile();
        for (size_t i = 0; i < std::min<size_t>(5, m_entries.size()); ++i)
        {
            if (m_entries[i].chunkId != RiffId("00db"))
                continue;
            std::vector<uint8_t> frame(std::min<uint64_t>(m_entries[i].size, kDvFrameBytes));
            int64_t position = static_cast<int64_t>(base + m_entries[i].offset);
            uint64_t size = frame.size();
            const bool read = file && !frame.empty() && file->ReadAt(frame.data(), position, size, false);
            frame.resize(read ? size : 0);
            const uint32_t samples = DvFrameSamples(frame);
            cycle[i] = samples ? samples : 1602;
        }
    }
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].chunkId == RiffId("00db"))
        {
            const uint32_t samples = cycle[i % 5];
            map.AddSamplePacket(static_cast<int64_t>(format.GetSampleCount()), int64_t(base + m_entries[i].offset),
                                samples, m_entries[i].size, 0, 0);
            format.SetSampleCount(format.GetSampleCount() + samples);
        }
}

// ---------------------------------------------------------------------------
// Standard index

uint32_t CZtLumriIX00Element::EntriesHeld()
{
    GetChildren();
    const uint64_t held = m_data.size() > 32 ? (m_data.size() - 32) / 8 : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(DataU32(12), held));
}

uint64_t CZtLumriIX00Element::GetIndexEntryCount()
{
    GetChildren();
    return DataU32(12);
}

void CZtLumriIX00Element::FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format)
{
    const uint32_t entries = EntriesHeld();
    const uint64_t base = DataU64(20);
    for (uint32_t i = 0; i < entries; ++i)
    {
        const uint64_t at = 32 + 8 * uint64_t(i);
        map.AddFrame(base + DataU32(at), DataU32(at + 4) & ~kKeyFrameBit, 0, 0, 0);
        format.SetFrameCount(format.GetFrameCount() + 1);
    }
}

void CZtLumriIX00Element::FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format)
{
    const uint32_t entries = EntriesHeld();
    const uint64_t base = DataU64(20);
    // A format without a pack size has no whole samples to count.
    const uint32_t pack = format.GetBytesPerPack();
    for (uint32_t i = 0; i < entries && pack; ++i)
    {
        const uint64_t at = 32 + 8 * uint64_t(i);
        const uint32_t size = DataU32(at + 4) & ~kKeyFrameBit;
        const int64_t samples = size / pack;
        map.AddSamplePacket(static_cast<int64_t>(format.GetSampleCount()), int64_t(base + DataU32(at)), samples, size,
                            0, 0);
        format.SetSampleCount(format.GetSampleCount() + uint64_t(samples));
    }
}

// ---------------------------------------------------------------------------
// Super index

CZtLumriRIFFFileElement* CZtLumriINDXElement::EntryElement(uint32_t i)
{
    GetChildren();
    const uint64_t at = 32 + 16 * uint64_t(i);
    if (at + 16 > m_data.size())
        return nullptr;
    const uint64_t offset = DataU64(at);
    const uint32_t size = DataU32(at + 8);
    const uint32_t id = DataU32(16);
    CZtLumriRIFFFileElement* element = nullptr;
    if (id == RiffId("ix00") || id == RiffId("ix01"))
        element = new CZtLumriIX00Element(this, offset, id, size);
    else if (id == RiffId("indx"))
        element = new CZtLumriINDXElement(this, offset, id, size);
    else if (id == RiffId("idx1"))
        element = new CZtLumriIdx1Element(this, offset, id, size);
    else
        element = new CZtLumriIndexWrapperElement(this, offset, id, size);
    AddChild(element);
    return element;
}

uint64_t CZtLumriINDXElement::GetIndexEntryCount()
{
    GetChildren();
    uint64_t total = 0;
    for (uint32_t i = 0; i < DataU32(12); ++i)
    {
        CZtLumriRIFFFileElement* element = EntryElement(i);
        if (!element)
            break;
        total += element->GetIndexEntryCount();
    }
    return total;
}

void CZtLumriINDXElement::FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format)
{
    GetChildren();
    for (uint32_t i = 0; i < DataU32(12); ++i)
    {
        std::unique_ptr<CZtLumriRIFFFileElement> element(EntryElement(i));
        if (!element)
            break;
        element->FillFrameMap(map, format);
    }
}

void CZtLumriINDXElement::FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format)
{
    GetChildren();
    for (uint32_t i = 0; i < DataU32(12); ++i)
    {
        std::unique_ptr<CZtLumriRIFFFileElement> element(EntryElement(i));
        if (!element)
            break;
        element->FillSampleMap(map, format);
    }
}

uint64_t CZtLumriIndexWrapperElement::GetIndexEntryCount()
{
    return GetChildren().size();
}

void CZtLumriIndexWrapperElement::FillFrameMap(CLumriVariableFrameSizeMap& map, CLumriVideoFormat& format)
{
    ElementList& children = GetChildren();
    if (auto* first = children.empty() ? nullptr : dynamic_cast<CZtLumriRIFFFileElement*>(children.front()))
        first->FillFrameMap(map, format);
}

void CZtLumriIndexWrapperElement::FillSampleMap(CLumriVariableSamplePacketSizeMap& map, CLumriAudioFormat& format)
{
    ElementList& children = GetChildren();
    if (auto* first = children.empty() ? nullptr : dynamic_cast<CZtLumriRIFFFileElement*>(children.front()))
        first->FillSampleMap(map, format);
}
