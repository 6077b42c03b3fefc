#include "CLumriFrameMap.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include <boost/format.hpp>

namespace {

constexpr uint32_t kGrowStep = 2048;
constexpr uint64_t kNearOffset = 512;
constexpr uint32_t kFirstIFrameSearchLimit = 100;
constexpr int64_t kStreamSearchWindow = 10;

using SharedLock = std::shared_lock<boost::shared_mutex>;

} // namespace

// ---- base: every lookup answers "nothing" ----

bool CLumriFrameMap::IsEqual(const CLumriFrameMap*) const { return false; }
void CLumriFrameMap::Reset(uint64_t) {}
bool CLumriFrameMap::GetFrameIndex(uint64_t, CLumriFrameIndex&) const { return false; }
bool CLumriFrameMap::GetStreamIndex(uint64_t, CLumriFrameIndex&) const { return false; }
uint32_t CLumriFrameMap::GetEntryCount() const { return 0; }
uint32_t CLumriFrameMap::GetFrameCount() const { return 0; }
uint32_t CLumriFrameMap::GetLargestFrameSize() const { return 0; }
uint32_t CLumriFrameMap::GetAverageFrameSize() const { return 0; }
uint32_t CLumriFrameMap::GetFrameNumberAtOffset(uint64_t) const { return 0; }
uint32_t CLumriFrameMap::GetFrameNumberNearOffset(uint64_t) const { return 0; }
bool CLumriFrameMap::GetPrevIFrameIndex(uint64_t, CLumriFrameIndex&, bool&) const { return false; }
bool CLumriFrameMap::GetNextIFrameIndex(uint64_t, CLumriFrameIndex&, bool&) const { return false; }
bool CLumriFrameMap::GetPrevPIFrameIndex(uint64_t, CLumriFrameIndex&, bool&) const { return false; }
bool CLumriFrameMap::GetNextPIFrameIndex(uint64_t, CLumriFrameIndex&, bool&) const { return false; }
bool CLumriFrameMap::GetNextPFrameIndex(uint64_t, CLumriFrameIndex&, bool&) const { return false; }
bool CLumriFrameMap::GetFirstIFrameIndex(CLumriFrameIndex&, bool&) const { return false; }
uint32_t CLumriFrameMap::GetMaxGOPLength() const { return 1; }

std::string CLumriFrameMap::toString() const
{
    std::string s;
    s += (boost::format("%-16s: %15d\r\n") % "FrameMap Count" % GetFrameCount()).str();
    s += (boost::format("%-16s: %15d\r\n") % "Largest Frame" % GetLargestFrameSize()).str();
    s += (boost::format("%-16s: %15d\r\n") % "Average Frame" % GetAverageFrameSize()).str();
    s += "I-frame deltas ";
    s += toTestToolString();
    return s;
}

std::string CLumriFrameMap::toTestToolString() const
{
    std::string s;
    const uint32_t maxGop = GetMaxGOPLength();
    if (maxGop < 2) {
        s += (boost::format(" : %d @ 1") % GetFrameCount()).str();
    } else {
        CLumriFrameIndex index;
        if (GetFrameIndex(0, index) && index.IsIFrame())
            s += " : 1 @ 0";
        uint64_t at = 0;
        uint64_t distance = 0;
        uint64_t run = 0;
        bool refine = false;
        while (GetNextIFrameIndex(at, index, refine)) {
            const uint64_t found = index.GetFrameNumber();
            if (found - at == distance) {
                ++run;
            } else {
                if (run != 0)
                    s += (boost::format(" : %d @ %d") % run % distance).str();
                distance = found - at;
                run = 1;
            }
            at = found;
        }
        if (run != 0)
            s += (boost::format(" : %d @ %d") % run % distance).str();
    }
    s += (boost::format(" [ maxGOPlen=%d ]") % maxGop).str();
    s += "\r\n";
    return s;
}

// ---- fixed map ----

CLumriFixedFrameSizeMap::CLumriFixedFrameSizeMap(uint64_t firstFrameStart, uint64_t frameSize,
                                                 uint64_t pitch, uint64_t frameCount)
    : firstFrameStart_(firstFrameStart), frameSize_(frameSize), pitch_(pitch),
      frameCount_(frameCount)
{
}

CLumriFixedFrameSizeMap::CLumriFixedFrameSizeMap(const CLumriFrameMapEntry& entry)
    : CLumriFixedFrameSizeMap(entry.GetFrameStart(), entry.GetFrameSize(), entry.GetPitch(),
                              entry.GetCount())
{
}

CLumriFixedFrameSizeMap::CLumriFixedFrameSizeMap(const CLumriFixedFrameSizeMap& other)
    : CLumriFrameMap(other), firstFrameStart_(other.firstFrameStart_),
      frameSize_(other.frameSize_), pitch_(other.pitch_), frameCount_(other.frameCount_)
{
}

CLumriFixedFrameSizeMap& CLumriFixedFrameSizeMap::operator=(const CLumriFixedFrameSizeMap& other)
{
    if (this != &other) {
        firstFrameStart_ = other.firstFrameStart_;
        frameSize_ = other.frameSize_;
        pitch_ = other.pitch_;
        frameCount_ = other.frameCount_;
    }
    return *this;
}

bool CLumriFixedFrameSizeMap::GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const
{
    index.SetFrameNumber(frameNumber);
    if (frameNumber >= frameCount_) {
        index.ClearAfterFrameNumber();
        return false;
    }
    index.SetFrameStart(firstFrameStart_ + frameNumber * pitch_);
    index.SetFrameSize(static_cast<uint32_t>(frameSize_));
    index.SetFrameType(CLumriFrameIndex::kI);
    index.SetDeltaToStream(0);
    index.SetFrameParamSetIndex(0);
    return true;
}

bool CLumriFixedFrameSizeMap::GetStreamIndex(uint64_t frameNumber, CLumriFrameIndex& index) const
{
    return GetFrameIndex(frameNumber, index);
}

uint32_t CLumriFixedFrameSizeMap::GetFrameNumberAtOffset(uint64_t offset) const
{
    // A zero pitch places no frame anywhere: answer "not found" rather than
    // divide by it.
    if (pitch_ == 0 || offset < firstFrameStart_ || (offset - firstFrameStart_) % pitch_ != 0)
        return kFrameNotFound;
    return static_cast<uint32_t>((offset - firstFrameStart_) / pitch_);
}

uint32_t CLumriFixedFrameSizeMap::GetFrameNumberNearOffset(uint64_t offset) const
{
    return GetFrameNumberAtOffset(offset);
}

bool CLumriFixedFrameSizeMap::GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                 bool& refine) const
{
    refine = false;
    if (frameNumber > 0 && frameNumber <= frameCount_)
        return GetFrameIndex(frameNumber - 1, index);
    return false;
}

bool CLumriFixedFrameSizeMap::GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                 bool& refine) const
{
    refine = false;
    if (frameNumber < frameCount_)
        return GetFrameIndex(frameNumber + 1, index);
    return false;
}

// ---- variable map ----

CLumriVariableFrameSizeMap::CLumriVariableFrameSizeMap(uint32_t capacity)
    : capacity_(capacity), entries_(capacity ? new Entry[capacity]() : nullptr)
{
}

CLumriVariableFrameSizeMap::CLumriVariableFrameSizeMap(const CLumriVariableFrameSizeMap& other)
    : CLumriFrameMap(other)
{
    CopyFrom(other);
}

CLumriVariableFrameSizeMap&
CLumriVariableFrameSizeMap::operator=(const CLumriVariableFrameSizeMap& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

void CLumriVariableFrameSizeMap::CopyFrom(const CLumriVariableFrameSizeMap& other)
{
    SharedLock source(other.mutex_);
    std::unique_ptr<Entry[]> copy(other.capacity_ ? new Entry[other.capacity_]() : nullptr);
    if (other.capacity_)
        std::memcpy(copy.get(), other.entries_.get(), sizeof(Entry) * other.capacity_);
    std::unique_lock<boost::shared_mutex> own(mutex_);
    capacity_ = other.capacity_;
    entries_ = std::move(copy);
    entryCount_.store(other.entryCount_.load());
    largestFrameSize_ = other.largestFrameSize_;
    totalBytes_ = other.totalBytes_;
    maxGopLength_ = other.maxGopLength_;
    currentGopLength_ = other.currentGopLength_;
}

void CLumriVariableFrameSizeMap::Grow(uint32_t capacity)
{
    if (capacity_ >= capacity)
        return;
    std::unique_ptr<Entry[]> grown(new Entry[capacity]());
    if (capacity_)
        std::memcpy(grown.get(), entries_.get(), sizeof(Entry) * capacity_);
    // Readers of a growing map hold the lock shared, so the old array is
    // never freed under them.
    std::unique_lock<boost::shared_mutex> lock(mutex_);
    capacity_ = capacity;
    entries_.swap(grown);
}

bool CLumriVariableFrameSizeMap::SetFrameEntry(uint64_t frameNumber, uint64_t frameStart, uint32_t frameSize,
                                               uint8_t frameType)
{
    // Readers copy entries under the shared lock: a rewrite is never seen
    // half done.
    std::unique_lock<boost::shared_mutex> lock(mutex_);
    if (frameNumber >= entryCount_.load())
        return false;
    Entry& e = entries_[frameNumber];
    e.frameStart = frameStart;
    e.frameSize = frameSize;
    e.frameType = frameType;
    return true;
}

void CLumriVariableFrameSizeMap::AddFrame(uint64_t frameStart, uint32_t frameSize,
                                          uint8_t frameType, int8_t deltaToStream,
                                          uint8_t frameParamSetIndex)
{
    const uint32_t n = entryCount_.load();
    if (n >= capacity_)
        Grow(capacity_ + kGrowStep);
    if (frameType == CLumriFrameIndex::kI) {
        maxGopLength_ = std::max(maxGopLength_, currentGopLength_);
        currentGopLength_ = 1;
    } else if (frameType <= CLumriFrameIndex::kNeedsRefine) {
        ++currentGopLength_;
    } else {
        frameType = CLumriFrameIndex::kUnknown;
    }
    entries_[n] = Entry{frameStart, frameSize, frameType, deltaToStream, frameParamSetIndex};
    totalBytes_ += frameSize;
    largestFrameSize_ = std::max(largestFrameSize_, frameSize);
    // Published last, so a reader never sees an entry before it is written.
    entryCount_.store(n + 1);
}

uint32_t CLumriVariableFrameSizeMap::GetAverageFrameSize() const
{
    const uint32_t n = entryCount_.load();
    if (n == 0)
        return 0;
    return static_cast<uint32_t>(static_cast<double>(totalBytes_) / n);
}

uint32_t CLumriVariableFrameSizeMap::GetMaxGOPLength() const
{
    return std::max(maxGopLength_, currentGopLength_);
}

uint8_t CLumriVariableFrameSizeMap::TypeAt(uint64_t position) const
{
    if (position < entryCount_.load())
        return entries_[position].frameType;
    return CLumriFrameIndex::kUnknown;
}

void CLumriVariableFrameSizeMap::Fill(uint64_t position, CLumriFrameIndex& index) const
{
    const Entry& e = entries_[position];
    index.SetFrameNumber(position);
    index.SetFrameStart(e.frameStart);
    index.SetFrameSize(e.frameSize);
    index.SetFrameType(e.frameType);
    index.SetDeltaToStream(e.deltaToStream);
    index.SetFrameParamSetIndex(e.frameParamSetIndex);
}

bool CLumriVariableFrameSizeMap::GetFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index) const
{
    SharedLock lock(mutex_);
    if (frameNumber >= entryCount_.load()) {
        index.SetFrameNumber(0);
        index.ClearAfterFrameNumber();
        return false;
    }
    Fill(frameNumber, index);
    return true;
}

bool CLumriVariableFrameSizeMap::GetStreamIndex(uint64_t frameNumber, CLumriFrameIndex& index) const
{
    SharedLock lock(mutex_);
    const uint32_t count = entryCount_.load();
    if (frameNumber >= count) {
        index.SetFrameNumber(0);
        index.ClearAfterFrameNumber();
        return false;
    }
    if (entries_[frameNumber].deltaToStream == 0) {
        Fill(frameNumber, index);
        return true;
    }
    const int64_t n = static_cast<int64_t>(frameNumber);
    const int64_t end = std::min<int64_t>(n + kStreamSearchWindow, count);
    for (int64_t i = std::max<int64_t>(0, n - kStreamSearchWindow); i < end; ++i) {
        if (i + entries_[i].deltaToStream == n) {
            Fill(static_cast<uint64_t>(i), index);
            index.SetDeltaToStream(0);
            return true;
        }
    }
    return false;
}

uint32_t CLumriVariableFrameSizeMap::GetFrameNumberAtOffset(uint64_t offset) const
{
    SharedLock lock(mutex_);
    const uint32_t count = entryCount_.load();
    for (uint32_t i = 0; i < count; ++i) {
        if (entries_[i].frameStart == offset)
            return i;
    }
    return kFrameNotFound;
}

uint32_t CLumriVariableFrameSizeMap::GetFrameNumberNearOffset(uint64_t offset) const
{
    SharedLock lock(mutex_);
    const uint32_t count = entryCount_.load();
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t start = entries_[i].frameStart;
        const uint64_t distance = start > offset ? start - offset : offset - start;
        if (distance < kNearOffset)
            return i;
    }
    return kFrameNotFound;
}

bool CLumriVariableFrameSizeMap::WalkForward(uint64_t frameNumber, CLumriFrameIndex& index,
                                             bool& refine, bool stopAtI, bool stopAtP) const
{
    refine = false;
    SharedLock lock(mutex_);
    const uint32_t count = entryCount_.load();
    if (count == 0)
        return false;
    for (uint64_t n = frameNumber; n < count - 1;) {
        ++n;
        const uint8_t type = TypeAt(n);
        if ((stopAtI && type == CLumriFrameIndex::kI) || (stopAtP && type == CLumriFrameIndex::kP) ||
            type == CLumriFrameIndex::kNeedsRefine) {
            refine = type == CLumriFrameIndex::kNeedsRefine;
            Fill(n, index);
            return true;
        }
    }
    return false;
}

bool CLumriVariableFrameSizeMap::WalkBack(uint64_t frameNumber, CLumriFrameIndex& index,
                                          bool& refine, bool stopAtP) const
{
    refine = false;
    if (frameNumber < 1)
        return false;
    SharedLock lock(mutex_);
    for (uint64_t p = frameNumber; p-- > 0;) {
        const uint8_t type = TypeAt(p);
        if (type == CLumriFrameIndex::kI || (stopAtP && type == CLumriFrameIndex::kP) ||
            type == CLumriFrameIndex::kNeedsRefine) {
            refine = type == CLumriFrameIndex::kNeedsRefine;
            Fill(p, index);
            return true;
        }
    }
    return false;
}

bool CLumriVariableFrameSizeMap::GetNextIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                    bool& refine) const
{
    return WalkForward(frameNumber, index, refine, true, false);
}

bool CLumriVariableFrameSizeMap::GetNextPFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                    bool& refine) const
{
    return WalkForward(frameNumber, index, refine, false, true);
}

bool CLumriVariableFrameSizeMap::GetNextPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                     bool& refine) const
{
    return WalkForward(frameNumber, index, refine, true, true);
}

bool CLumriVariableFrameSizeMap::GetPrevIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                    bool& refine) const
{
    return WalkBack(frameNumber, index, refine, false);
}

bool CLumriVariableFrameSizeMap::GetPrevPIFrameIndex(uint64_t frameNumber, CLumriFrameIndex& index,
                                                     bool& refine) const
{
    return WalkBack(frameNumber, index, refine, true);
}

bool CLumriVariableFrameSizeMap::GetFirstIFrameIndex(CLumriFrameIndex& index, bool& refine) const
{
    const uint32_t limit = std::min(GetMaxGOPLength(), kFirstIFrameSearchLimit);
    SharedLock lock(mutex_);
    bool unsplitSeen = false;
    for (uint32_t p = 0; p < limit; ++p) {
        const uint8_t type = TypeAt(p);
        if (type == CLumriFrameIndex::kI) {
            Fill(p, index);
            return true;
        }
        if (type == CLumriFrameIndex::kNeedsRefine)
            unsplitSeen = true;
    }
    refine = unsplitSeen;
    return false;
}
