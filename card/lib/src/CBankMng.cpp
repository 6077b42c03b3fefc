#include "CBankMng.h"

#include <cstring>

namespace qtx60 {

uint32_t CBankMng::BankStart(const BankRecord& bank)
{
    uint32_t v;
    std::memcpy(&v, bank.descriptor + 24, 4);
    return v;
}

uint32_t CBankMng::BankSize(const BankRecord& bank)
{
    uint32_t v;
    std::memcpy(&v, bank.descriptor + 28, 4);
    return v;
}

BankRecord CBankMng::MakeBank(uint32_t id, uint32_t start, uint32_t size)
{
    BankRecord bank{};
    bank.id = id;
    bank.state = kBankPlaced;
    std::memcpy(bank.descriptor + 24, &start, 4);
    std::memcpy(bank.descriptor + 28, &size, 4);
    return bank;
}

bool CBankMng::FreeRange(uint64_t low, uint64_t high)
{
    auto overlaps = [&](const BankRecord& b) { return BankStart(b) < high && low < BankEnd(b); };
    for (const auto& b : banks)
        if (overlaps(b) && b.state == kBankLocked)
            return false;
    for (auto it = banks.begin(); it != banks.end();)
        it = overlaps(*it) ? banks.erase(it) : it + 1;
    return true;
}

int64_t CBankMng::Allocate(uint32_t id, uint32_t size)
{
    // A bank larger than the region fits nowhere; the searches would
    // otherwise place it across the region's end.
    if (regionEnd <= regionStart || size > regionEnd - regionStart)
        return -1;
    if (banks.empty()) {
        banks.push_back(MakeBank(id, regionStart, size));
        return regionStart;
    }
    if (banks.front().id < id) {
        uint64_t candidate = BankEnd(banks.back());
        if (candidate > regionEnd || regionEnd - candidate < size)
            candidate = regionStart;
        if (FreeRange(candidate, candidate + size)) {
            banks.push_back(MakeBank(id, static_cast<uint32_t>(candidate), size));
            return static_cast<int64_t>(candidate);
        }
        return SearchForward(id, size);
    }
    uint64_t candidateEnd = BankStart(banks.front());
    if (candidateEnd < regionStart || candidateEnd - regionStart < size)
        candidateEnd = regionEnd;
    if (FreeRange(candidateEnd - size, candidateEnd)) {
        banks.push_front(MakeBank(id, static_cast<uint32_t>(candidateEnd - size), size));
        return static_cast<int64_t>(candidateEnd - size);
    }
    return SearchBackward(id, size);
}

int64_t CBankMng::SearchForward(uint32_t id, uint32_t size)
{
    size_t f = 0;
    while (f < banks.size()) {
        size_t i = f;
        uint64_t first = BankStart(banks[f]);
        for (;;) {
            if (banks[i].state == kBankLocked)
                break;
            uint64_t room;
            bool canGrow;
            if (i + 1 < banks.size()) {
                uint64_t next = BankStart(banks[i + 1]);
                canGrow = next >= first;
                room = canGrow ? next - first : (regionEnd > first ? regionEnd - first : 0);
            } else {
                room = BankEnd(banks[i]) - first;
                canGrow = false;
            }
            if (room >= size) {
                BankRecord reused = MakeBank(id, static_cast<uint32_t>(first), size);
                banks[f] = reused;
                banks.erase(banks.begin() + f + 1, banks.begin() + i + 1);
                return static_cast<int64_t>(first);
            }
            if (!canGrow)
                break;
            ++i;
        }
        f = i + 1;
    }
    return -1;
}

int64_t CBankMng::SearchBackward(uint32_t id, uint32_t size)
{
    int64_t h = static_cast<int64_t>(banks.size()) - 1;
    while (h >= 0) {
        uint64_t end = BankEnd(banks[h]);
        int64_t j = h;
        for (;;) {
            if (banks[j].state == kBankLocked)
                break;
            uint64_t room;
            bool canGrow;
            if (j <= 1) {
                uint64_t front = BankStart(banks.front());
                room = end > front ? end - front : 0;
                canGrow = false;
            } else {
                uint64_t before = BankEnd(banks[j - 1]);
                canGrow = before <= end;
                room = canGrow ? end - before : (end > regionStart ? end - regionStart : 0);
            }
            if (room >= size) {
                uint64_t start = end - size;
                // The front bank counts in the room at index 1: it must be
                // free to overwrite and leaves the list when it is covered.
                if (j == 1 && BankEnd(banks[0]) > start) {
                    if (banks[0].state == kBankLocked)
                        break;
                    j = 0;
                }
                banks[h] = MakeBank(id, static_cast<uint32_t>(start), size);
                banks.erase(banks.begin() + j, banks.begin() + h);
                return static_cast<int64_t>(start);
            }
            if (!canGrow)
                break;
            --j;
        }
        h = j - 1;
    }
    return -1;
}

uint32_t CBankMng::Describe(uint32_t id, const uint8_t* descriptor)
{
    for (auto& b : banks) {
        if (b.id == id) {
            std::memcpy(b.descriptor, descriptor, sizeof b.descriptor);
            b.state = kBankDescribed;
            return 0;
        }
    }
    return 1;
}

uint32_t CBankMng::GetDescriptor(uint32_t id, uint8_t* descriptor) const
{
    for (const auto& b : banks) {
        if (b.id == id && b.state > kBankPlaced) {
            std::memcpy(descriptor, b.descriptor, sizeof b.descriptor);
            return 0;
        }
    }
    return 1;
}

uint32_t CBankMng::Lock(uint32_t id)
{
    for (auto& b : banks) {
        if (b.id == id) {
            b.state = kBankLocked;
            if (recent.size() > 4)
                recent.pop_back();
            recent.push_front(id);
            return 0;
        }
    }
    return 1;
}

uint32_t CBankMng::Consume(uint32_t size, uint32_t start)
{
    readPosition = start + size;
    for (auto& b : banks)
        if (BankStart(b) == start)
            b.state = kBankReleased;
    return 0;
}

void CBankMng::ReleaseAll()
{
    for (auto& b : banks)
        if (b.state > kBankPlaced)
            b.state = kBankReleased;
    recent.clear();
}

int64_t CBankMng::RecentId(size_t index) const
{
    return index < recent.size() ? static_cast<int64_t>(recent[index]) : -1;
}

void CBankMng::Reset()
{
    writePosition = regionStart;
    readPosition = regionStart;
    banks.clear();
    recent.clear();
}

} // namespace qtx60
