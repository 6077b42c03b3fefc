// The program tables of an MPEG transport stream: one section gathered from
// the packets of its PID, then parsed into the program association map
// (PMT PID to program number) or a program map (elementary PID to
// stream_type). Maps only grow until the owner clears them.
#pragma once

#include <cstdint>
#include <map>

#include "params/ParamTypes.h"

class ReadBitStream;

class ProgramSpecificTable
{
public:
    static constexpr uint32_t kMaxSectionLength = 1021;

    explicit ProgramSpecificTable(int32_t tableId) : m_tableId(tableId) { Reset(); }
    virtual ~ProgramSpecificTable() = default;

    // The reader stands at the first payload byte of a packet of the
    // table's PID.
    HRESULT ProcessPacket(bool unitStart, ReadBitStream& reader);
    void Reset();

protected:
    // The reader stands right after section_length; the body includes the
    // CRC, which is not checked.
    virtual HRESULT ParseSection(ReadBitStream& reader, uint32_t sectionLength) = 0;

private:
    HRESULT Start(ReadBitStream& reader);
    HRESULT Continue(ReadBitStream& reader);

    const int32_t m_tableId;
    uint8_t m_section[kMaxSectionLength + 1];
    uint32_t m_collected = 0;
    uint32_t m_sectionLength = 0;
};

class ProgramAssociationTable : public ProgramSpecificTable
{
public:
    ProgramAssociationTable() : ProgramSpecificTable(0) {}
    // Nonzero when the PID is not a PMT PID of the map.
    int IsNotPmtPid(uint16_t pid) const { return m_programs.count(pid) == 0; }
    void Clear() { m_programs.clear(); }
    const std::map<uint16_t, uint16_t>& Programs() const { return m_programs; }

protected:
    HRESULT ParseSection(ReadBitStream& reader, uint32_t sectionLength) override;

private:
    std::map<uint16_t, uint16_t> m_programs; // PMT PID -> program_number
};

class ProgramMapTable : public ProgramSpecificTable
{
public:
    ProgramMapTable() : ProgramSpecificTable(2) {}
    // E_FAIL when the PID is not listed.
    HRESULT GetStreamType(uint16_t pid, uint8_t* streamType) const;
    const std::map<uint16_t, uint8_t>& Streams() const { return m_streams; }

protected:
    HRESULT ParseSection(ReadBitStream& reader, uint32_t sectionLength) override;

private:
    std::map<uint16_t, uint8_t> m_streams; // elementary PID -> stream_type
};
