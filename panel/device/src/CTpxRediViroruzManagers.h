// The LED, dial and miscellaneous managers of a panel: each borrows the
// panel's controllers from the system manager (add-panel path) or makes its
// own (plain path).
#pragma once

#include "CTpxRediViroruzBulkCtrl.h"
#include "CTpxRediViroruzIntrCtrl.h"
#include "TpxRediViroruz.h"

#include <atomic>

// Controllers of a LED, dial or miscellaneous manager.
class BorrowedControllers
{
public:
    ~BorrowedControllers();
    HRESULT initialize(const char* cls, TpxCtrlClasses* classes);

    CTpxRediViroruzDeviceCtrl* device = nullptr;
    CTpxRediViroruzBulkCtrl* bulk = nullptr;
    CTpxRediViroruzIntrCtrl* intr = nullptr;
    std::atomic<int32_t> initCount{0};

private:
    bool m_owned = false;
};

class CTpxRediViroruzLed final : public CTpxRediViroruzLedMgr
{
public:
    explicit CTpxRediViroruzLed(TpxCtrlClasses* classes = nullptr) : m_classes(classes) {}
    HRESULT Initialize() override;
    HRESULT Release() override { return 0; }
    HRESULT PutLedData(uint64_t bits) override;
    HRESULT PutLedFlashingMode(uint64_t value) override;
    HRESULT GetLedFlashingMode(BYTE* out8) override;
    HRESULT PutLedMode(BYTE mode) override;
    HRESULT GetLedMode(BYTE* mode) override;
    HRESULT PutLedColor(uint64_t value) override;
    HRESULT PutLedBlue(uint64_t value) override;
    HRESULT PutLedWhite(uint64_t value) override;
    HRESULT GetLedColor(BYTE* first8, BYTE* second8, BYTE* third8) override;

private:
    HRESULT command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                    BulkCommandPacket& reply);
    HRESULT putWord(const char* op, BYTE code, uint64_t value, BYTE bytes);
    TpxCtrlClasses* m_classes;
    BorrowedControllers m_ctrl;
};

class CTpxRediViroruzDial final : public CTpxRediViroruzDialMgr
{
public:
    explicit CTpxRediViroruzDial(TpxCtrlClasses* classes = nullptr) : m_classes(classes) {}
    HRESULT Initialize() override;
    HRESULT Release() override { return 0; }
    HRESULT PutDialMode(BYTE mode) override;
    HRESULT GetDialMode(BYTE* mode) override;
    HRESULT PutClickLimitData(const uint16_t* values6) override;
    HRESULT GetClickLimitData(uint16_t* first) override;
    HRESULT PutDialIntensityData(const uint32_t* values3) override;
    HRESULT GetDialIntensityData(uint32_t* first) override;
    HRESULT PutJogStep(uint32_t step) override;
    HRESULT GetJogStep(uint32_t* step) override;
    HRESULT PutClutchMode(BYTE mode) override;
    HRESULT GetClutchMode(BYTE* mode) override;
    HRESULT PutOverShootPulseCnt(BYTE a, BYTE b) override;
    HRESULT GetOverShootPulseCnt(BYTE* a, BYTE* b) override;

private:
    HRESULT command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                    BulkCommandPacket& reply);
    TpxCtrlClasses* m_classes;
    BorrowedControllers m_ctrl;
};

class CTpxRediViroruzEtc final : public CTpxRediViroruzEtcMgr
{
public:
    explicit CTpxRediViroruzEtc(TpxCtrlClasses* classes = nullptr) : m_classes(classes) {}
    HRESULT Initialize() override;
    HRESULT Release() override { return 0; }
    HRESULT PutUsbInterruptInterval(BYTE ms) override;
    HRESULT GetUsbInterruptInterval(BYTE* ms) override;
    HRESULT PutBeepMode(const BYTE* pattern16, BYTE value) override;
    HRESULT GetBeepMode(BYTE* a16, BYTE* b16, BYTE* c16, BYTE* d16) override;
    HRESULT PutBeepSound(BYTE value) override;
    HRESULT PutTestMode(BYTE a, BYTE b) override;
    HRESULT GetTestMode(BYTE* a, BYTE* b) override;
    HRESULT PutBulkTest(uint32_t value, BYTE* echo4) override;
    HRESULT GetDIPSwitch(BYTE* value) override;

private:
    HRESULT command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                    BulkCommandPacket& reply, const char* cls = "CTpxRediViroruzEtc");
    TpxCtrlClasses* m_classes;
    BorrowedControllers m_ctrl;
};
