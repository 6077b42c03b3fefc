// The banks of one decoder channel's stream buffer in board memory: a
// circular region into which stream pieces are written one bank per piece
// and from which the decoder consumes them. Not thread-safe: the owning
// decoder control calls it under its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace qtx60 {

struct BankRecord
{
    uint32_t id;
    uint32_t state;             // BankState
    uint8_t descriptor[180];    // the owner's description; words 6 and 7 are start and size
};
static_assert(sizeof(BankRecord) == 188, "bank record layout");

enum BankState : uint32_t { kBankPlaced = 0, kBankDescribed = 1, kBankLocked = 2, kBankReleased = 3 };

class CBankMng
{
public:
    CBankMng() = default;
    virtual ~CBankMng() = default;

    // Start address of a new bank, or -1 when it fits nowhere (also when it
    // is larger than the whole region).
    int64_t Allocate(uint32_t id, uint32_t size);
    uint32_t Describe(uint32_t id, const uint8_t* descriptor);
    uint32_t GetDescriptor(uint32_t id, uint8_t* descriptor) const;
    uint32_t Lock(uint32_t id);
    uint32_t Consume(uint32_t size, uint32_t start);
    void ReleaseAll();

    // The recent list by index, newest first; -1 past its end.
    int64_t RecentId(size_t index) const;
    // Back to an empty region: positions at the region start, no banks.
    void Reset();

    static uint32_t BankStart(const BankRecord& bank);
    static uint32_t BankSize(const BankRecord& bank);

    std::deque<BankRecord> banks;
    std::deque<uint32_t> recent;
    uint32_t regionStart = 0;
    uint32_t regionEnd = 0;
    uint32_t writePosition = 0;
    uint32_t readPosition = 0;

private:
    static BankRecord MakeBank(uint32_t id, uint32_t start, uint32_t size);
    static uint64_t BankEnd(const BankRecord& bank) { return uint64_t(BankStart(bank)) + BankSize(bank); }
    bool FreeRange(uint64_t low, uint64_t high);
    int64_t SearchForward(uint32_t id, uint32_t size);
    int64_t SearchBackward(uint32_t id, uint32_t size);
};

} // namespace qtx60
