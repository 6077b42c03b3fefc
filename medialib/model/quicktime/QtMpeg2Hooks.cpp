#include "model/quicktime/QtMpeg2Hooks.h"

#include <optional>

#include "CLumriFrameMap.h"
#include "model/Mpeg2HeaderScanner.h"

namespace {

using Type = CLumriFrameIndex::FrameType;

bool Entry(const CLumriFrameMap& map, uint64_t frame, CLumriFrameIndex& index)
{
    return map.GetFrameIndex(frame, index);
}

// [begin, end) of the group holding `a`; true when it holds a frame still
// to be refined. File order is told by where frames are stored.
bool FindGopRange(const CLumriFrameMap& map, uint64_t a, uint64_t& begin, uint64_t& end)
{
    CLumriFrameIndex index;
    if (!Entry(map, a, index))
        return false;
    const uint64_t count = map.GetFrameCount();
    bool unrefined = false;
    bool passedForward = false;
    uint64_t f = index.IsIFrame() ? a + 1 : a;
    CLumriFrameIndex first;
    const bool haveFirst = Entry(map, f, first);
    for (; f < count; ++f) {
        Entry(map, f, index);
        if (index.NeedsRefine())
            unrefined = true;
        if (index.IsIFrame()) {
            if (haveFirst && index.GetFrameStart() >= first.GetFrameStart())
                break;
            passedForward = true;
        }
    }
    end = f;
    uint64_t b = a;
    bool passedBackward = false;
    for (;;) {
        Entry(map, b, index);
        if (index.NeedsRefine())
            unrefined = true;
        if (index.IsIFrame()) {
            if (passedBackward || passedForward)
                break;
            passedBackward = true;
        }
        if (b == 0)
            break;
        --b;
    }
    begin = b;
    return unrefined;
}

// The I-frame stored before `a` that `a` depends on.
bool FindGopIFrame(const CLumriFrameMap& map, uint64_t a, uint64_t& found)
{
    CLumriFrameIndex self, index;
    if (!Entry(map, a, self))
        return false;
    if (!self.IsIFrame()) {
        for (uint64_t f = a + 1; Entry(map, f, index); ++f) {
            if (index.IsIFrame()) {
                if (index.GetFrameStart() < self.GetFrameStart()) {
                    found = f;
                    return true;
                }
                break;
            }
        }
    }
    for (uint64_t f = a + 1; f-- > 0;) {
        Entry(map, f, index);
        if (index.IsIFrame()) {
            if (index.GetFrameStart() < self.GetFrameStart()) {
                found = f;
                return true;
            }
            return false;
        }
    }
    return false;
}

} // namespace

bool QtMpeg2GopRange(CLumriFrameMap* map, uint64_t, uint64_t frame, uint64_t* position, int32_t* size)
{
    uint64_t begin = 0, end = 0;
    if (!map || !FindGopRange(*map, frame, begin, end))
        return false;
    CLumriFrameIndex first, last;
    Entry(*map, begin, first);
    uint64_t stop = 0;
    if (Entry(*map, end, last))
        stop = last.GetFrameStart();
    else if (Entry(*map, map->GetFrameCount() - 1, last))
        stop = last.GetFrameStart() + last.GetFrameSize();
    if (position)
        *position = first.GetFrameStart();
    if (size)
        *size = static_cast<int32_t>(stop - first.GetFrameStart());
    return true;
}

bool QtMpeg2NoRefine(CLumriFrameMap*, uint64_t, uint64_t, const uint8_t*, uint32_t)
{
    return true;
}

bool QtMpeg2GopIFrameBytes(CLumriFrameMap* map, uint64_t, uint64_t frame, uint64_t* position, int32_t* size)
{
    CLumriFrameIndex index;
    uint64_t iFrame = 0;
    if (!map || !Entry(*map, frame, index) || !index.NeedsRefine() || !FindGopIFrame(*map, frame, iFrame))
        return false;
    Entry(*map, iFrame, index);
    if (position)
        *position = index.GetFrameStart();
    if (size)
        *size = static_cast<int32_t>(index.GetFrameSize());
    return true;
}

bool QtMpeg2RefineLeadingFrames(CLumriFrameMap* map, uint64_t, uint64_t frame, const uint8_t* data, uint32_t size)
{
    auto* frames = dynamic_cast<CLumriVariableFrameSizeMap*>(map);
    uint64_t iFrame = 0;
    if (!frames || !data || !FindGopIFrame(*frames, frame, iFrame))
        return false;
    std::optional<size_t> gop;
    if (FindMpeg2Headers(data, size, nullptr, nullptr, nullptr, &gop, nullptr, nullptr) != kMpeg2ScanFound || !gop ||
        *gop + 8 > size)
        return false;
    const uint8_t flags = data[*gop + 7];
    const bool closed = (flags & 0x40) != 0, broken = (flags & 0x20) != 0;
    const uint8_t type = closed && !broken ? Type::kBB : Type::kB;
    CLumriFrameIndex index;
    for (uint64_t f = iFrame; f-- > 0;) {
        if (!Entry(*frames, f, index) || !index.NeedsRefine())
            break;
        frames->SetFrameEntry(f, index.GetFrameStart(), index.GetFrameSize(), type);
    }
    return true;
}
