// What the card reports about itself, printed by two small threads:
// CReport prints the error, warning and result records the library writes
// into its ring for as long as a card is open; CObserve prints, on every
// frame sync between obsv_start and obsv_stop, what changed in the card's
// status records (SDI ports, codec chips, temperatures).
#pragma once

#include "CThreadBase.h"
#include "shell/CardLib.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

// Short name of a video format code; rateFlag 1 for whole-number rates (and
// the 25/50 family), 0 for the 1000/1001 rates.
const char* VideoFormatName(int code, int rateFlag);
// Name of a 6-bit lock source code.
const char* LockSourceName(int code);
// The text of one report record (256 bytes, values big-endian) at a detail
// level, or an empty text when the level leaves it out.
int FormatReport(const uint8_t* record, int slotNo, int level, char* out, size_t size);

class CReport : public CThreadBase
{
public:
    static constexpr uint32_t kRingBytes = 4096;

    CReport(boost::shared_ptr<cardlib::IQtx60Lib> lib, int slotNo, int reportLevel);
    ~CReport() override;
    int Start(int waitReady);
    // The flash writers silence the reports around each block (-1).
    int ReportLevel() const { return m_ReportLevel.load(); }
    void SetReportLevel(int level) { m_ReportLevel = level; }

protected:
    unsigned ThreadCore(int index) override;

private:
    static void OnReport(uint32_t context);
    boost::shared_ptr<cardlib::IQtx60Lib> m_Lib;
    int m_SlotNo;
    std::atomic<int> m_ReportLevel;
    uint8_t* m_Ring = nullptr;
    uint32_t m_Id = 0;
};

class CObserve : public CThreadBase
{
public:
    CObserve(boost::shared_ptr<cardlib::IQtx60System> system, int slotNo, int reportLevel);
    ~CObserve() override;

protected:
    unsigned ThreadCore(int index) override;

private:
    boost::shared_ptr<cardlib::IQtx60System> m_System;
    int m_SlotNo;
    EngineContext m_Self;
    int m_ReportLevel;
};

// Frame-sync callback of both threads: posts bit 0 to slot 0; -1 without an
// object.
int OnFrameSync(void* context);
