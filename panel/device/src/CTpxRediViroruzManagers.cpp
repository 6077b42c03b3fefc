#include "CTpxRediViroruzManagers.h"

#include "KhErrLogApi.h"
#include "PanelCommand.h"

#include <cstring>
#include <new>

namespace {

void putLe(BYTE* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = BYTE(v >> (8 * i));
}

uint32_t le32(const BYTE* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

BorrowedControllers::~BorrowedControllers()
{
    if (!m_owned)
        return;
    if (intr)
        intr->Uninitialize();
    if (bulk)
        bulk->Uninitialize();
    if (device)
        device->Uninitialize();
    delete intr;
    delete bulk;
    delete device;
}

HRESULT BorrowedControllers::initialize(const char* cls, TpxCtrlClasses* classes)
{
    if (initCount.load() != 0)
        return 0;
    if (classes) {
        bulk = classes->bulk;
        device = classes->device;
        intr = classes->intr;
    }
    // The plain path makes controllers of its own; their Centrals are never
    // opened, so their exchanges report a missing connection.
    if (!device) {
        device = new (std::nothrow) CTpxRediViroruzDeviceCtrl;
        m_owned = true;
        if (!device) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() m_pCTpxRediViroruzDeviceCtrl NULL", cls);
            return TPX_E_MISSING;
        }
        const HRESULT hr = device->Initialize();
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() hr=[%08X]", cls, unsigned(hr));
            return hr;
        }
    }
    if (!bulk) {
        bulk = new (std::nothrow) CTpxRediViroruzBulkCtrl;
        m_owned = true;
        if (!bulk) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() m_pCTpxRediViroruzBulkCtrl NULL", cls);
            return TPX_E_MISSING;
        }
        const HRESULT hr = bulk->Initialize();
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() hr=[%08X]", cls, unsigned(hr));
            return hr;
        }
    }
    if (!intr) {
        intr = new (std::nothrow) CTpxRediViroruzIntrCtrl;
        m_owned = true;
        if (!intr) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() m_pCTpxRediViroruzIntrCtrl NULL", cls);
            return TPX_E_MISSING;
        }
        const HRESULT hr = intr->Initialize();
        if (hr < 0) {
            idbg_api("01 ERROR <TPXREDIVIRORUZ> %s::Initialize() hr=[%08X]", cls, unsigned(hr));
            return hr;
        }
    }
    ++initCount;
    return 0;
}

// ---- LED -----------------------------------------------------------------

HRESULT CTpxRediViroruzLed::Initialize()
{
    return m_ctrl.initialize("CTpxRediViroruzLed", m_classes);
}

HRESULT CTpxRediViroruzLed::command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                                    BulkCommandPacket& reply)
{
    if (!m_ctrl.device) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzLed::%s() m_pCTpxRediViroruzDeviceCtrl NULL", op);
        return TPX_E_MISSING;
    }
    return runPanelCommand(m_ctrl.bulk, "CTpxRediViroruzLed", op, code, payload, length, replyLength, reply);
}

HRESULT CTpxRediViroruzLed::putWord(const char* op, BYTE code, uint64_t value, BYTE bytes)
{
    BYTE payload[8];
    putLe(payload, value, bytes);
    BulkCommandPacket reply;
    return command(op, code, payload, bytes, 3, reply);
}

HRESULT CTpxRediViroruzLed::PutLedData(uint64_t bits) { return putWord("PutLedData", 0x40, bits, 8); }
HRESULT CTpxRediViroruzLed::PutLedFlashingMode(uint64_t value) { return putWord("PutLedFlashingMode", 0x41, value, 4); }
HRESULT CTpxRediViroruzLed::PutLedColor(uint64_t value) { return putWord("PutLedColor", 0x45, value, 8); }
HRESULT CTpxRediViroruzLed::PutLedBlue(uint64_t value) { return putWord("PutLedBlue", 0x46, value, 8); }
HRESULT CTpxRediViroruzLed::PutLedWhite(uint64_t value) { return putWord("PutLedWhite", 0x47, value, 8); }
HRESULT CTpxRediViroruzLed::PutLedMode(BYTE mode) { return putWord("PutLedMode", 0x43, mode, 1); }

HRESULT CTpxRediViroruzLed::GetLedFlashingMode(BYTE* out8)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetLedFlashingMode", 0x42, nullptr, 0, 7, reply);
    if (hr >= 0 && out8) {
        std::memcpy(out8, reply.data(), 4);
        std::memset(out8 + 4, 0, 4);
    }
    return hr;
}

HRESULT CTpxRediViroruzLed::GetLedMode(BYTE* mode)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetLedMode", 0x44, nullptr, 0, 4, reply);
    if (hr >= 0 && mode)
        *mode = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzLed::GetLedColor(BYTE* first8, BYTE* second8, BYTE* third8)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetLedColor", 0x48, nullptr, 0, 27, reply);
    if (hr >= 0) {
        if (first8)
            std::memcpy(first8, reply.data(), 8);
        if (second8)
            std::memcpy(second8, reply.data() + 8, 8);
        if (third8)
            std::memcpy(third8, reply.data() + 16, 8);
    }
    return hr;
}

// ---- dial ----------------------------------------------------------------

HRESULT CTpxRediViroruzDial::Initialize()
{
    return m_ctrl.initialize("CTpxRediViroruzDial", m_classes);
}

HRESULT CTpxRediViroruzDial::command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                                     BulkCommandPacket& reply)
{
    return runPanelCommand(m_ctrl.bulk, "CTpxRediViroruzDial", op, code, payload, length, replyLength, reply);
}

HRESULT CTpxRediViroruzDial::PutDialMode(BYTE mode)
{
    BulkCommandPacket reply;
    return command("PutDialMode", 0x60, &mode, 1, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetDialMode(BYTE* mode)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetDialMode", 0x61, nullptr, 0, 4, reply);
    if (hr >= 0 && mode)
        *mode = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzDial::PutClickLimitData(const uint16_t* values6)
{
    if (!values6)
        return TPX_E_POINTER;
    // Only the low byte of each value travels.
    BYTE payload[12] = {};
    for (int k = 0; k < 6; ++k)
        payload[2 * k] = BYTE(values6[k]);
    BulkCommandPacket reply;
    return command("PutClickLimitData", 0x62, payload, 12, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetClickLimitData(uint16_t* first)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetClickLimitData", 0x63, nullptr, 0, 15, reply);
    if (hr >= 0 && first)
        *first = uint16_t(reply.data()[0] + 256 * reply.data()[1]);
    return hr;
}

HRESULT CTpxRediViroruzDial::PutDialIntensityData(const uint32_t* values3)
{
    if (!values3)
        return TPX_E_POINTER;
    BYTE payload[12] = {};
    payload[0] = BYTE(values3[0]);
    payload[4] = BYTE(values3[1]);
    putLe(payload + 8, values3[2], 4);
    BulkCommandPacket reply;
    return command("PutDialIntensityData", 0x64, payload, 12, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetDialIntensityData(uint32_t* first)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetDialIntensityData", 0x65, nullptr, 0, 15, reply);
    if (hr >= 0 && first)
        *first = le32(reply.data());
    return hr;
}

HRESULT CTpxRediViroruzDial::PutJogStep(uint32_t step)
{
    BYTE payload[4];
    putLe(payload, step, 4);
    BulkCommandPacket reply;
    return command("PutJogStep", 0x66, payload, 4, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetJogStep(uint32_t* step)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetJogStep", 0x67, nullptr, 0, 7, reply);
    if (hr >= 0 && step)
        *step = le32(reply.data());
    return hr;
}

HRESULT CTpxRediViroruzDial::PutClutchMode(BYTE mode)
{
    BulkCommandPacket reply;
    return command("PutClutchMode", 0x6A, &mode, 1, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetClutchMode(BYTE* mode)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetClutchMode", 0x6B, nullptr, 0, 4, reply);
    if (hr >= 0 && mode)
        *mode = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzDial::PutOverShootPulseCnt(BYTE a, BYTE b)
{
    const BYTE payload[2] = {a, b};
    BulkCommandPacket reply;
    return command("PutOverShootPulseCnt", 0x68, payload, 2, 3, reply);
}

HRESULT CTpxRediViroruzDial::GetOverShootPulseCnt(BYTE* a, BYTE* b)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetOverShootPulseCnt", 0x69, nullptr, 0, 5, reply);
    if (hr >= 0) {
        if (a)
            *a = reply.data()[0];
        if (b)
            *b = reply.data()[1];
    }
    return hr;
}

// ---- miscellaneous -------------------------------------------------------

HRESULT CTpxRediViroruzEtc::Initialize()
{
    return m_ctrl.initialize("CTpxRediViroruzEtc", m_classes);
}

HRESULT CTpxRediViroruzEtc::command(const char* op, BYTE code, const BYTE* payload, BYTE length, BYTE replyLength,
                                    BulkCommandPacket& reply, const char* cls)
{
    return runPanelCommand(m_ctrl.bulk, cls, op, code, payload, length, replyLength, reply);
}

HRESULT CTpxRediViroruzEtc::PutUsbInterruptInterval(BYTE ms)
{
    if (!m_ctrl.bulk) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzEtc::PutUsbInterrupInterval() m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket reply;
    return command("PutUsbInterruptInterval", 0x80, &ms, 1, 3, reply);
}

HRESULT CTpxRediViroruzEtc::GetUsbInterruptInterval(BYTE* ms)
{
    if (!m_ctrl.bulk) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzEtc::GetUsbInterrupInterval() m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket reply;
    const HRESULT hr = command("GetUsbInterruptInterval", 0x81, nullptr, 0, 4, reply);
    if (hr >= 0 && ms)
        *ms = reply.data()[0];
    return hr;
}

HRESULT CTpxRediViroruzEtc::PutBeepMode(const BYTE* pattern16, BYTE value)
{
    if (!pattern16)
        return TPX_E_POINTER;
    BYTE payload[17];
    std::memcpy(payload, pattern16, 16);
    payload[16] = value;
    BulkCommandPacket reply;
    return command("PutBeepMode", 0x82, payload, 17, 3, reply);
}

HRESULT CTpxRediViroruzEtc::GetBeepMode(BYTE* a16, BYTE* b16, BYTE* c16, BYTE* d16)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetBeepMode", 0x83, nullptr, 0, 67, reply);
    if (hr < 0)
        return hr;
    // Outputs in argument order; the same array given twice is filled once,
    // with the group of its first position.
    BYTE* outs[4] = {a16, b16, c16, d16};
    for (int i = 0; i < 4; ++i) {
        if (!outs[i])
            continue;
        bool earlier = false;
        for (int j = 0; j < i; ++j)
            earlier = earlier || outs[j] == outs[i];
        if (!earlier)
            std::memcpy(outs[i], reply.data() + 16 * i, 16);
    }
    return hr;
}

HRESULT CTpxRediViroruzEtc::PutBeepSound(BYTE value)
{
    BulkCommandPacket reply;
    return command("PutBeepSound", 0x86, &value, 1, 3, reply);
}

HRESULT CTpxRediViroruzEtc::PutTestMode(BYTE a, BYTE b)
{
    const BYTE payload[2] = {a, b};
    BulkCommandPacket reply;
    return command("PutTestMode", 0x84, payload, 2, 3, reply);
}

HRESULT CTpxRediViroruzEtc::GetTestMode(BYTE* a, BYTE* b)
{
    BulkCommandPacket reply;
    const HRESULT hr = command("GetTestMode", 0x85, nullptr, 0, 5, reply);
    if (hr >= 0) {
        if (a)
            *a = reply.data()[0];
        if (b)
            *b = reply.data()[1];
    }
    return hr;
}

HRESULT CTpxRediViroruzEtc::PutBulkTest(uint32_t value, BYTE* echo4)
{
    if (!m_ctrl.bulk) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzEtc::PutBulkTest() m_pCTpxRediViroruzBulkCtrl NULL");
        return TPX_E_MISSING;
    }
    BYTE payload[4];
    putLe(payload, value, 4);
    BulkCommandPacket request = BulkCommandPacket::request(0x87, payload, 4);
    BulkCommandPacket reply = BulkCommandPacket::reply(7);
    HRESULT hr = m_ctrl.bulk->PutCommandForBulkTest(request, reply);
    if (hr >= 0)
        hr = replyStatusResult(reply);
    if (hr < 0) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzEtc::PutBulkTest() hr=[%08X]", unsigned(hr));
        return hr;
    }
    if (echo4)
        std::memcpy(echo4, reply.data(), 4);
    return hr;
}

HRESULT CTpxRediViroruzEtc::GetDIPSwitch(BYTE* value)
{
    if (!m_ctrl.device) {
        idbg_api("01 ERROR <TPXREDIVIRORUZ> CTpxRediViroruzLed::GetDIPSwitch() m_pCTpxRediViroruzDeviceCtrl NULL");
        return TPX_E_MISSING;
    }
    BulkCommandPacket reply;
    const HRESULT hr = command("GetDIPSwitch", 0x88, nullptr, 0, 4, reply, "CTpxRediViroruzLed");
    if (hr >= 0 && value)
        *value = reply.data()[0];
    return hr;
}
