#include "CLumriSampleMap.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <boost/format.hpp>
#include <boost/thread/recursive_mutex.hpp>

#include "CLumriAudioFormat.h"

namespace {

constexpr uint32_t kGrowStep = 4096;

// One lock for the entry arrays of every variable map: Grow holds it while
// it swaps an array, the lookups while they read.
boost::recursive_mutex& EntryArrayLock()
{
    static boost::recursive_mutex lock;
    return lock;
}

using ArrayLock = std::lock_guard<boost::recursive_mutex>;

} // namespace

// ---- base ----

bool CLumriSampleMap::IsEqual(const CLumriSampleMap*) const { return false; }
void CLumriSampleMap::Reset() {}
uint32_t CLumriSampleMap::GetEntryCount() const { return 0; }
int64_t CLumriSampleMap::GetSampleCount() const { return 0; }
uint32_t CLumriSampleMap::GetLargestEntrySamples() const { return 0; }
uint32_t CLumriSampleMap::GetAverageEntrySize() const { return 0; }
void CLumriSampleMap::AddSamplePacket(int64_t, int64_t, int64_t, int64_t) {}
void CLumriSampleMap::Grow(uint64_t) {}
void CLumriSampleMap::GrowBy(uint32_t) {}
uint32_t CLumriSampleMap::GetPacketIndexForSample(int64_t) const { return kPacketNotFound; }
bool CLumriSampleMap::GetFirstPacketForSamples(const CLumriAudioFormat&, int64_t, int64_t,
                                               CLumriPacketIndex&) const
{
    return false;
}
bool CLumriSampleMap::GetPacketForIndex(uint64_t, CLumriPacketIndex&) const { return false; }

std::string CLumriSampleMap::toString() const
{
    std::string s;
    s += (boost::format("%-16s: %15d\r\n") % "SampleMap Entry Count       " % GetEntryCount()).str();
    s += (boost::format("%-16s: %15d\r\n") % "SampleMap Count             " % GetSampleCount()).str();
    s += (boost::format("%-16s: %15d\r\n") % "Largest Entry's Sample Count" %
          GetLargestEntrySamples())
             .str();
    s += (boost::format("%-16s: %15d\r\n") % "Average Entry Size in Bytes " % GetAverageEntrySize())
             .str();
    return s;
}

// ---- fixed map ----

CLumriFixedSamplePacketSizeMap::CLumriFixedSamplePacketSizeMap(int64_t firstPacketStart,
                                                               int64_t secondValue,
                                                               int64_t samplesPerPacket,
                                                               int64_t packetPitch,
                                                               int64_t packetCount)
    : firstPacketStart_(firstPacketStart), secondValue_(secondValue),
      samplesPerPacket_(samplesPerPacket), packetPitch_(packetPitch), packetCount_(packetCount)
{
}

CLumriFixedSamplePacketSizeMap::CLumriFixedSamplePacketSizeMap(
    const CLumriFixedSamplePacketSizeMap& other)
    : CLumriSampleMap(other), firstPacketStart_(other.firstPacketStart_),
      secondValue_(other.secondValue_), samplesPerPacket_(other.samplesPerPacket_),
      packetPitch_(other.packetPitch_), packetCount_(other.packetCount_)
{
}

CLumriFixedSamplePacketSizeMap&
CLumriFixedSamplePacketSizeMap::operator=(const CLumriFixedSamplePacketSizeMap& other)
{
    if (this != &other) {
        firstPacketStart_ = other.firstPacketStart_;
        secondValue_ = other.secondValue_;
        samplesPerPacket_ = other.samplesPerPacket_;
        packetPitch_ = other.packetPitch_;
        packetCount_ = other.packetCount_;
    }
    return *this;
}

bool CLumriFixedSamplePacketSizeMap::GetFirstPacketForSamples(const CLumriAudioFormat& format,
                                                              int64_t first, int64_t end,
                                                              CLumriPacketIndex& packet) const
{
    // Packets of no samples hold nothing to find.
    if (samplesPerPacket_ <= 0 || first < 0 || end <= first)
        return false;
    if (static_cast<uint64_t>(first) >= format.GetSampleCount())
        return false;
    const uint32_t bytesPerFrame = (format.GetBitsPerSample() * format.GetChannelCount()) / 8;
    const int64_t s = samplesPerPacket_;
    const int64_t k = first / s;
    if ((end - 1) / s != k)
        end = s * (k + 1);
    packet.SetSampleNumber(first);
    packet.SetPacketStart(firstPacketStart_ + k * packetPitch_ +
                          static_cast<int64_t>(bytesPerFrame) * (first % s));
    packet.SetSampleCount(end - first);
    packet.SetPacketSize(static_cast<int64_t>(bytesPerFrame) * (end - first));
    // The packet starts at the first sample asked for; the used part is
    // counted as in the variable map (A-law and mu-law in half samples).
    const uint64_t codec = format.GetAudioCodecFlag();
    packet.SetStartSample(0);
    packet.SetEndSample(codec == CLumriAudioFormat::kCodecALaw || codec == CLumriAudioFormat::kCodecMuLaw
                            ? 2 * (end - first)
                            : end - first);
    return true;
}

// ---- variable map ----

CLumriVariableSamplePacketSizeMap::CLumriVariableSamplePacketSizeMap(uint32_t capacity)
    : capacity_(capacity), entries_(capacity ? new Entry[capacity]() : nullptr)
{
}

CLumriVariableSamplePacketSizeMap::CLumriVariableSamplePacketSizeMap(
    const CLumriVariableSamplePacketSizeMap& other)
    : CLumriSampleMap(other)
{
    CopyFrom(other);
}

CLumriVariableSamplePacketSizeMap&
CLumriVariableSamplePacketSizeMap::operator=(const CLumriVariableSamplePacketSizeMap& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CLumriVariableSamplePacketSizeMap::CopyFrom(const CLumriVariableSamplePacketSizeMap& other)
{
    ArrayLock lock(EntryArrayLock());
    std::unique_ptr<Entry[]> copy(other.capacity_ ? new Entry[other.capacity_]() : nullptr);
    if (other.capacity_)
        std::memcpy(copy.get(), other.entries_.get(), sizeof(Entry) * other.capacity_);
    entries_ = std::move(copy);
    capacity_ = other.capacity_;
    entryCount_ = other.entryCount_;
    largestEntrySamples_ = other.largestEntrySamples_;
    totalBytes_ = other.totalBytes_;
}

void CLumriVariableSamplePacketSizeMap::Grow(uint32_t capacity)
{
    if (capacity_ >= capacity)
        return;
    std::unique_ptr<Entry[]> grown(new Entry[capacity]());
    if (capacity_)
        std::memcpy(grown.get(), entries_.get(), sizeof(Entry) * capacity_);
    std::lock_guard<boost::mutex> own(mutex_);
    ArrayLock lock(EntryArrayLock());
    entries_.swap(grown);
    capacity_ = capacity;
}

void CLumriVariableSamplePacketSizeMap::AddSamplePacket(int64_t firstSample, int64_t packetStart,
                                                        int64_t sampleCount, int64_t packetSize,
                                                        int64_t flag62, int64_t flag63)
{
    if (entryCount_ >= capacity_) {
        Grow(capacity_ + kGrowStep);
        entries_[0].sizeAndFlags &= ~(uint64_t(1) << 62);
    }
    const uint64_t size = static_cast<uint64_t>(packetSize) & kSizeMask;
    entries_[entryCount_] =
        Entry{firstSample, sampleCount, packetStart,
              size | (static_cast<uint64_t>(flag62 & 1) << 62) |
                  (static_cast<uint64_t>(flag63 & 1) << 63)};
    ++entryCount_;
    largestEntrySamples_ = std::max(largestEntrySamples_, static_cast<uint32_t>(sampleCount));
    totalBytes_ += static_cast<uint32_t>(packetSize);
}

void CLumriVariableSamplePacketSizeMap::AddSamples(int64_t firstSample, int64_t packetStart,
                                                   int64_t sampleCount, int64_t packetSize,
                                                   bool separate)
{
    if (!separate) {
        for (uint32_t i = 0; i < entryCount_; ++i) {
            Entry& e = entries_[i];
            const int64_t size = static_cast<int64_t>(e.sizeAndFlags & kSizeMask);
            if (firstSample == e.firstSample + e.sampleCount && packetStart == e.packetStart + size) {
                e.sampleCount += sampleCount;
                e.sizeAndFlags = (e.sizeAndFlags & ~kSizeMask) |
                                 (static_cast<uint64_t>(size + packetSize) & kSizeMask);
                return;
            }
        }
    }
    AddSamplePacket(firstSample, packetStart, sampleCount, packetSize, 0, 0);
}

int64_t CLumriVariableSamplePacketSizeMap::GetSampleCount() const
{
    if (entryCount_ == 0)
        return 0;
    const Entry& last = entries_[entryCount_ - 1];
    return last.firstSample + last.sampleCount;
}

uint32_t CLumriVariableSamplePacketSizeMap::GetAverageEntrySize() const
{
    if (entryCount_ == 0)
        return 0;
    return static_cast<uint32_t>(static_cast<double>(totalBytes_) / entryCount_);
}

// The caller holds the entry-array lock.
uint32_t CLumriVariableSamplePacketSizeMap::FindPacket(int64_t sample) const
{
    const uint32_t count = entryCount_;
    if (count == 0)
        return kPacketNotFound;
    const Entry& last = entries_[count - 1];
    if (sample >= last.firstSample + last.sampleCount || sample < entries_[0].firstSample)
        return kPacketNotFound;

    // Packets that follow each other from sample 0 put the estimate at or
    // before the packet; any other map (a late start, packets of no
    // samples) is searched by halves instead, so the walk stays inside.
    uint32_t i;
    const int64_t estimate = largestEntrySamples_ ? sample / largestEntrySamples_ : -1;
    if (estimate >= 0 && estimate < count && entries_[estimate].firstSample <= sample) {
        i = static_cast<uint32_t>(estimate);
        while (i < count && sample >= entries_[i].firstSample)
            ++i;
    } else {
        const Entry* end = entries_.get() + count;
        i = static_cast<uint32_t>(
            std::upper_bound(static_cast<const Entry*>(entries_.get()), end, sample,
                             [](int64_t s, const Entry& e) { return s < e.firstSample; }) -
            entries_.get());
    }
    if (i > 0)
        --i;
    const Entry& e = entries_[i];
    return sample < e.firstSample + e.sampleCount ? i : kPacketNotFound;
}

uint32_t CLumriVariableSamplePacketSizeMap::GetPacketIndexForSample(int64_t sample) const
{
    ArrayLock lock(EntryArrayLock());
    return FindPacket(sample);
}

bool CLumriVariableSamplePacketSizeMap::GetFirstPacketForSamples(const CLumriAudioFormat& format,
                                                                 int64_t first, int64_t end,
                                                                 CLumriPacketIndex& packet) const
{
    ArrayLock lock(EntryArrayLock());
    const uint32_t k = FindPacket(first);
    if (k == kPacketNotFound || first >= end)
        return false;
    const Entry& e = entries_[k];
    end = std::min(end, e.firstSample + e.sampleCount);
    const int64_t n = end - first;
    switch (format.GetAudioCodecFlag()) {
    case CLumriAudioFormat::kCodecM2t:
    case CLumriAudioFormat::kCodecAac:
    case CLumriAudioFormat::kCodecDv:
        // Compressed packets are read whole and cut after decoding.
        packet.SetPacketStart(e.packetStart);
        packet.SetPacketSize(static_cast<int64_t>(e.sizeAndFlags & kSizeMask));
        packet.SetStartSample(first - e.firstSample);
        packet.SetEndSample(first - e.firstSample + n);
        break;
    default: {
        const int64_t bytesPerPack = format.GetBytesPerPack();
        const uint64_t codec = format.GetAudioCodecFlag();
        packet.SetPacketStart(e.packetStart + bytesPerPack * (first - e.firstSample));
        packet.SetPacketSize(bytesPerPack * n);
        packet.SetStartSample(0);
        packet.SetEndSample(codec == CLumriAudioFormat::kCodecALaw ||
                                    codec == CLumriAudioFormat::kCodecMuLaw
                                ? 2 * n
                                : n);
        break;
    }
    }
    packet.SetSampleNumber(first);
    packet.SetSampleCount(n);
    return true;
}

bool CLumriVariableSamplePacketSizeMap::GetPacketForIndex(uint64_t index,
                                                          CLumriPacketIndex& packet) const
{
    ArrayLock lock(EntryArrayLock());
    if (index >= entryCount_)
        return false;
    const Entry& e = entries_[index];
    packet.SetSampleNumber(e.firstSample);
    packet.SetPacketStart(e.packetStart);
    packet.SetSampleCount(e.sampleCount);
    packet.SetPacketSize(static_cast<int64_t>(e.sizeAndFlags & kSizeMask));
    packet.SetStartSample(e.firstSample);
    packet.SetEndSample(e.sampleCount);
    return true;
}

bool CLumriVariableSamplePacketSizeMap::IsEqual(const CLumriSampleMap* other) const
{
    const auto* map = dynamic_cast<const CLumriVariableSamplePacketSizeMap*>(other);
    if (!map || map->entryCount_ != entryCount_)
        return false;
    for (uint32_t i = 0; i < entryCount_; ++i) {
        const Entry& a = entries_[i];
        const Entry& b = map->entries_[i];
        if (a.firstSample != b.firstSample || a.sampleCount != b.sampleCount ||
            a.packetStart != b.packetStart ||
            (a.sizeAndFlags & kSizeMask) != (b.sizeAndFlags & kSizeMask))
            return false;
    }
    return true;
}

// ---- iterator ----

void CLumriSampleMapIterator::Init(uint64_t first, uint64_t end)
{
    nextSample_ = first;
    endSample_ = end;
    current_ = CLumriPacketIndex();
    state_ = kReady;
}

bool CLumriSampleMapIterator::MoreSamples()
{
    if (state_ == kPacketWaiting)
        return true;
    if (state_ != kReady)
        return false;
    if (nextSample_ >= endSample_ || !map_ || !format_) {
        state_ = kDone;
        return false;
    }
    const bool ok = map_->GetFirstPacketForSamples(*format_, static_cast<int64_t>(nextSample_),
                                                   static_cast<int64_t>(endSample_), current_);
    nextSample_ += static_cast<uint64_t>(current_.GetSampleCount());
    state_ = ok ? kPacketWaiting : kDone;
    return ok;
}

bool CLumriSampleMapIterator::GetNextPacket(CLumriPacketIndex& out)
{
    if (state_ == kPacketWaiting) {
        out = current_;
        state_ = kReady;
        return true;
    }
    if (state_ == kReady && MoreSamples()) {
        out = current_;
        state_ = kReady;
        return true;
    }
    return false;
}
