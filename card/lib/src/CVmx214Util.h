// The stream utility of one card over its board control object: checks each
// call, keeps the per-chip and per-stream state the board does not keep and
// drives the board API, the frame sync and the baseband checkers.
#pragma once

#include "CBbTxChecker.h"
#include "CFSyncMng.h"
#include "CRxChecker.h"
#include "StreamTransfer.h"

#include <IVmx214Util.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace qtx60 {

constexpr uint32_t kUtilNoBoard = 0x90000001;
constexpr uint32_t kUtilNotInitialised = 0x90000002;
constexpr uint32_t kUtilNoControl = 0x90000004;
constexpr uint32_t kUtilBadArgument = 0x90000005;
constexpr uint32_t kUtilBadPortMask = 0x90000007;
constexpr uint32_t kUtilBadDecoder = 0x90000009;
constexpr uint32_t kUtilNoDecoder = 0x9000000A;
constexpr uint32_t kUtilEncoderState = 0x9000000B;
constexpr uint32_t kUtilNoChecker = 0x9000000C;
constexpr uint32_t kUtilCallbackRefused = 0x90000010;
constexpr uint32_t kUtilNothingDone = 0x90000012;
constexpr uint32_t kUtilFormatRefused = 0x90000013;
constexpr uint32_t kUtilNoUnitRead = 0x10000001;
constexpr uint32_t kUtilUnitReadFailed = 0x10000002;
constexpr uint32_t kUtilNoUnitQueued = 0x10000003;

class CVmx214Util : public IVmx214Util
{
public:
    static constexpr int kChips = 16;
    static constexpr uint32_t kWorkBytes = 256 * 1024;
    static constexpr uint32_t kExtraBytes = 2 * 1024 * 1024;

    CVmx214Util();
    ~CVmx214Util() override;
    CVmx214Util(const CVmx214Util&) = delete;
    CVmx214Util& operator=(const CVmx214Util&) = delete;

    // False when the work buffer could not be had.
    bool Usable() const { return m_work != nullptr; }

    void Release() override;
    const char* GetVersionText() override { return m_versionText; }
    uint32_t Initialise(int32_t slot, UtilLogCallback callback, void* context, int maximumLevel,
                        uint32_t mask) override;
    IVmx214Ctrl* GetBoardApi() override;
    IVmx214Base* GetBoard() override;
    uint32_t ConfigSystemFormat(uint32_t codecModes, uint32_t formatWord, uint32_t flags) override;
    uint32_t ResetBoard(uint32_t mode) override;
    uint32_t ConfigVideoFormat(uint32_t packedFormat, uint32_t kind, uint32_t port, uint32_t* value) override;
    uint32_t SelectPath(const void* pathRecord, int32_t a, int32_t b) override;
    uint32_t ConfigReferenceFormat(uint32_t kind, int32_t a, int32_t b) override;
    uint32_t ConfigResize(uint32_t portMask, uint32_t b, uint32_t c, uint32_t d) override;
    uint32_t ConfigRxAudio(uint32_t a, uint32_t b) override;
    uint32_t ConfigTxMetaAudioMode(uint32_t a, uint32_t b, uint32_t c) override;
    uint32_t ConfigTxAudio(uint32_t flags, uint32_t channel, uint32_t a, uint32_t b, uint32_t c, uint32_t d,
                           uint32_t enable, void* status) override;
    uint32_t ConfigBasebandFormat(uint32_t channelBit, uint32_t width, uint32_t height, uint32_t sampling,
                                  uint32_t option, uint32_t layout) override;
    int32_t GetChannelCount(uint32_t kind) override;
    uint32_t GetSystemFormat(uint32_t* width, uint32_t* height, uint32_t* rate, uint32_t* value) override;
    uint32_t GetInputStatus(uint32_t port, uint32_t* fixed, uint32_t* status, uint32_t* status2) override;
    uint32_t GetFrameInfo(void* record) override;
    uint32_t GetInputTimecode(uint32_t* value, uint32_t* formatIndex, uint32_t port) override;
    uint32_t SetFsync(UtilFrameCallback callback, void* context, uint32_t flag) override;
    uint32_t SetResultRing(UtilRingCallback callback, uint32_t context, void* buffer, uint32_t size) override;
    uint32_t GetResultRingIndex(uint32_t* index) override;
    uint32_t StartTx(UtilStreamCallback a, uint32_t b, int32_t channel, int32_t secondChannel, uint32_t,
                     uint32_t) override;
    uint32_t StopTx(uint32_t flags, int32_t channel, uint32_t, uint32_t) override;
    uint32_t StartRx(UtilStreamCallback a, uint32_t b, int32_t* handle, int32_t c, int32_t d, int32_t e, int32_t f,
                     uint32_t, uint32_t) override;
    uint32_t StopRx(int32_t handle) override;
    uint32_t GetRxData(int32_t handle, RxDataRecord* record, uint32_t* done, uint32_t* count) override;
    uint32_t SetTxData(const void* data, uint32_t kind, uint32_t, uint32_t* sequence, uint32_t channel, const void* c,
                       const void* d) override;
    uint32_t GetRxEs(RxEsRequest request) override;
    uint32_t NopA(uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t NopB(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override { return 0; }
    uint32_t SetTxAumData(const void* ancillary, const void* pcm, uint32_t, uint32_t a, uint32_t* buffer,
                          uint32_t channel) override;
    uint32_t InitialiseDecoder(UtilTransferCallback callback, uint32_t* context, uint32_t value, uint32_t chip,
                               uint32_t) override;
    uint32_t StartDecode(UtilStreamCallback a, uint32_t b, int32_t* handle, uint32_t chip, uint32_t,
                         uint32_t) override;
    uint32_t StopDecode(uint32_t chip, uint32_t, int32_t mode) override;
    uint32_t SetEs(const uint8_t* data, uint32_t kind, uint32_t a, uint32_t flag, uint32_t b, uint32_t chip,
                   const void* audio, const void* metadata) override;
    uint32_t InitialiseEncoder(UtilTransferCallback callback, void* context, void* options, void* parameters,
                               uint32_t chip) override;
    uint32_t SetFrame(uint32_t, uint32_t, uint32_t a, void* b, uint32_t chip, uint32_t c, uint32_t d) override;
    uint32_t StopEncode(uint32_t a, uint32_t b, uint32_t chip, uint32_t c, int32_t d) override;
    uint32_t GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count, EsUnitRecord* record,
                   uint32_t chip) override;

    // What the encoder settings read back kept of them.
    uint8_t EncoderConfigByte(uint32_t chip) const { return chip < kChips ? EncoderOf(chip).configByte : 0; }
    uint8_t EncoderConfigWord(uint32_t chip) const { return chip < kChips ? EncoderOf(chip).configWord : 0; }
    bool HasFrameSync() const { return m_sync != nullptr; }

protected:
    // Makes a board control object; null when memory runs out.
    virtual IVmx214Ctrl* MakeControl();

private:
    struct FreeDeleter
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using AlignedBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

    struct DecoderChip
    {
        int32_t handle = -1;
        int32_t kind = -1;
        int32_t rxHandle = -1;
        uint32_t frames = 0;
        uint32_t secondFrames = 0;
    };
    struct EncoderChip
    {
        int32_t handle = -1;
        int32_t kind = -1;
        uint32_t value = 0;
        uint8_t configByte = 0;
        uint8_t configWord = 0;
    };

    void Log(int level, uint32_t mask, const char* format, ...) __attribute__((format(printf, 4, 5)));
    uint32_t BoardId();
    // Ends the checkers, the frame sync and the control object, in that
    // order; a thread that does not end in time keeps what it uses.
    void ReleaseControl();
    template <typename Checker>
    void RetireChecker(std::shared_ptr<Checker>& checker);
    void ClearDecoder(uint32_t chip);
    void ClearEncoder(uint32_t chip);
    // A copy of the chip's encoder state, taken under m_encLock.
    EncoderChip EncoderOf(uint32_t chip) const;
    // Under the checker lock.
    uint32_t EnsureTxChecker();
    uint32_t EnsureRxChecker();
    uint32_t CloseRxTicket(int32_t handle);
    uint32_t ShiftReference(int32_t a, int32_t b);
    // Reads size bytes at a board address into dest without writing past
    // them: whole KiB by DMA straight in, the last partial one staged.
    uint32_t ReadExact(uint8_t* dest, uint32_t address, uint32_t size);

    bool m_initialised = false;
    int32_t m_slot = -1;
    int32_t m_channelsA = 0, m_channelsB = 0;
    char m_versionText[32] = {};
    uint32_t m_version = 0;
    std::shared_ptr<IVmx214Ctrl> m_ctrlOwner;
    IVmx214Ctrl* m_ctrl = nullptr;  // m_ctrlOwner's object
    std::shared_ptr<CFSyncMng> m_sync;
    std::shared_ptr<CRxChecker> m_rx;
    std::shared_ptr<CBbTxChecker> m_tx;
    AlignedBuffer m_work;
    AlignedBuffer m_extra;
    std::mutex m_checkerLock;
    std::mutex m_esLock;
    uint32_t m_format = 2;
    int m_row = 0;
    uint32_t m_width = 1920, m_height = 1080;
    uint32_t m_reference = 0;
    uint8_t m_sdiSource[4] = {0x0F, 0x0F, 0x0F, 0x0F};
    int8_t m_chipPort[4] = {-1, -1, -1, -1};
    uint8_t m_chipSource[4] = {0x0F, 0x0F, 0x0F, 0x0F};
    uint32_t m_resize[4] = {};
    DecoderChip m_dec[kChips];
    CDecTrans m_decTrans[kChips];
    // Set up by the command thread, cleared by the fetch thread at the last
    // unit or by a stop from another thread: read and written under m_encLock.
    mutable std::mutex m_encLock;
    EncoderChip m_enc[kChips];
    CEncTrans m_encTrans[kChips];
    // Frame numbers of the data outputs: the feeding thread counts, a stop
    // from another thread resets.
    std::atomic<uint32_t> m_txSequence[4] = {};
};

} // namespace qtx60
