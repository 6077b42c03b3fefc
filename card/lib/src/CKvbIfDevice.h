// The device object behind every resource of a card: one object answers all
// resource interfaces, and the one handed out follows the resource type.
// The resource classes of the two boards only change what differs.
#pragma once

#include <KvbIf.h>

#include <mutex>
#include <vector>

namespace qtx60 {
class IVmx214Base;
class IVmx214Ctrl;
}

namespace KvbIf {

// The driver's reservation groups of the resource kinds.
enum ReservationKind : uint32_t { kReserveCodec = 0, kReserveSdi = 1, kReserveData = 2, kReserveRs422 = 3 };

class IKvbIfDevice
{
public:
    virtual ~IKvbIfDevice() = default;
    virtual uint32_t GetResourceList(ResourceRecord* list, int* count) = 0;
    virtual uint32_t NotSupported(int, int, int) = 0;
    virtual uint32_t ConfigSystemFormat(int codecModes, int formatWord, int flags) = 0;
    virtual uint32_t SelectPath(const void* pathRecord, int a, int b) = 0;
    virtual uint32_t SetTxAumData(const void* ancillary, const void* pcm, uint32_t, uint32_t a, uint32_t* buffer,
                                  uint32_t channel) = 0;
};

class CKvbIfDeviceVmx214 : public IKvbIfDevice,
                           public IQtx60RscSdi,
                           public IQtx60RscCodec,
                           public IQtx60RscData,
                           public IQtx60System,
                           public IQtx60RscRs422
{
public:
    CKvbIfDeviceVmx214(int slot, qtx60::IVmx214Util* util);
    ~CKvbIfDeviceVmx214() override;
    CKvbIfDeviceVmx214(const CKvbIfDeviceVmx214&) = delete;
    CKvbIfDeviceVmx214& operator=(const CKvbIfDeviceVmx214&) = delete;

    // IKvbIfDevice
    uint32_t GetResourceList(ResourceRecord* list, int* count) override;
    uint32_t NotSupported(int, int, int) override { return kLibNotOffered; }
    uint32_t ConfigSystemFormat(int codecModes, int formatWord, int flags) override;
    uint32_t SelectPath(const void* pathRecord, int a, int b) override;
    uint32_t SetTxAumData(const void* ancillary, const void* pcm, uint32_t, uint32_t a, uint32_t* buffer,
                          uint32_t channel) override;
    // Reserves the resource of the record and keeps a copy of it; true when
    // the object may be handed out.
    virtual bool InitialiseBoard(const ResourceRecord* record);

    // IQtx60RscBase
    uint32_t Config(const void* record) override;
    int GetMode() override { return m_mode; }
    uint32_t GetResourceInfo(ResourceRecord* out) override;
    uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) override;

    // IQtx60RscGetBbd and the data interface's twin
    uint32_t ConfigBasebandFormat(int width, int height, int sampling, int option, int layout) override;
    uint32_t GetRxData(int handle, qtx60::RxDataRecord* record, uint32_t* done, uint32_t* count) override;

    // IQtx60RscSdi
    uint32_t ConfigVideoFormat(int format, int subFormat, int kind, uint32_t* value) override;
    uint32_t ConfigResize(int b, int c, int d, int e) override;
    uint32_t ConfigRxAudio(int a, int b) override;
    uint32_t ConfigTxMetaAudioMode(int a, int b, int c) override;
    uint32_t ConfigTxAudio(int flags, int channel, int a, int b, int c, int d, int enable, void* status) override;
    uint32_t StartRx(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle, int flags,
                     int streamFlags, int e, int f) override;
    uint32_t StopRx(int handle, int b, int c) override;
    uint32_t GetInputStatus(uint32_t* fixed, uint32_t* status, uint32_t* status2) override;
    uint32_t SelectTimecode(int value) override;
    uint32_t GetTimecode(cmn::timecode* out) override;
    uint32_t ConfigMeta(int mode, int number, int did, int sdid, int line1, int line2, int horizontal,
                        MetaConfigRecord* out) override;
    uint32_t GetResizeSize(uint32_t* sizeWord, uint32_t* width, uint32_t* height) override;

    // IQtx60RscCodec
    uint32_t AddSubCodec(boost::shared_ptr<IQtx60RscBase> codec) override;
    uint32_t InitialiseEncoder(qtx60::UtilTransferCallback callback, void* context, void* options,
                               void* parameters) override;
    uint32_t SetFrame(uint32_t a, uint32_t b, uint32_t c, void* d, uint32_t e, uint32_t f) override;
    uint32_t StopEncode(uint32_t a, uint32_t b, uint32_t c, int32_t d) override;
    uint32_t GetEs(void* buffer, uint32_t* size, uint32_t* end, uint32_t* count, qtx60::EsUnitRecord* record) override;
    uint32_t InitialiseDecoder(qtx60::UtilTransferCallback callback, uint32_t* context, uint32_t value) override;
    uint32_t StartDecode(qtx60::UtilStreamCallback callback, uint32_t userValue, int32_t* handle, uint32_t d,
                         uint32_t e) override;
    uint32_t StopDecode(uint32_t a, int32_t mode) override;
    uint32_t SetEs(const uint8_t* data, uint32_t size, uint32_t a, uint32_t flag, uint32_t b, const void* audio,
                   const void* metadata) override;

    // IQtx60RscData
    uint32_t GetVideoFormat(uint32_t* out) override;
    uint32_t StartDataTx(qtx60::UtilStreamCallback callback, uint32_t userValue, int flags, uint32_t c,
                         uint32_t d) override;
    uint32_t StopDataTx(uint32_t flags, uint32_t b, uint32_t c) override;
    uint32_t SetDataTx(const void* data, uint32_t kind, const void* audio, const void* metadata, uint32_t ignored,
                       uint32_t* sequence) override;

    // IQtx60System
    uint32_t GetVersionInfo(VersionRecord* out) override;
    uint32_t FlashRead(void* buffer, uint32_t kind, int32_t address, int32_t length) override;
    uint32_t FlashUpdate(const void* buffer, uint32_t kind, int32_t address, uint32_t sizeAndFlags) override;
    uint32_t ReadCommandData(void* out, uint32_t a, uint32_t b, uint32_t c) override;
    uint32_t SendCommandData(const void* data, uint32_t a, uint32_t b, uint32_t size) override;
    uint32_t SetSystemValue(uint32_t a, uint32_t value) override;
    uint32_t ConfigReferenceFormat(int kind, int a, int b) override;
    uint32_t SetTimecode(const cmn::timecode& value) override;
    uint32_t GetFrameInfo(void* record) override;
    uint32_t SetFsync(qtx60::UtilFrameCallback callback, void* context, uint32_t flag) override;
    qtx60::IVmx214Util* GetUtil() override { return m_util; }

    // IQtx60RscRs422: not offered by this board.
    uint32_t SendTxCmd(const void*, uint32_t, const Rs422ReplyRecord*) override { return kLibNotOffered; }
    uint32_t ReadRxReply(void*, uint32_t, uint32_t*, uint32_t*) override { return kLibNotOffered; }
    uint32_t SetCyclicCommand(void (*)(void*), void*, void*, uint32_t, const Rs422CyclicRecord*) override
    {
        return kLibNotOffered;
    }
    uint32_t ReadCyclicReply(void*, uint32_t, uint32_t*, uint32_t*) override { return kLibNotOffered; }
    uint32_t FetchCyclic(void*, uint32_t, uint32_t*, uint32_t*) override { return kLibNotOffered; }

    int Slot() const { return m_slot; }
    int Index() const { return m_index; }
    const ResourceRecord& Record() const { return m_record; }

protected:
    virtual uint32_t BoardId() const { return kBoardKvb810; }
    // Text of the warning when a resource's system initialisation fails;
    // null where nothing is logged.
    virtual const char* InitialiseFailureText() const { return nullptr; }
    virtual int InitialiseFailureLevel() const { return 2; }
    uint32_t SendRaw(uint32_t command, uint32_t length, const void* payload, uint32_t payloadBytes);
    qtx60::IVmx214Base* Board() const;
    qtx60::IVmx214Ctrl* BoardApi() const;
    void Log(int level, uint32_t category, const char* format, ...) __attribute__((format(printf, 4, 5)));
    static bool ReadRecord(const boost::shared_ptr<IQtx60RscBase>& resource, ResourceRecord* out);
    static bool ReservationKindOf(uint8_t type, uint32_t* kind);

    int m_slot;
    qtx60::IVmx214Util* m_util;
    ResourceRecord m_record{};
    int m_index = 0;
    int m_mode = 0;
    bool m_reserved = false;
    // Resized pictures of 4 bytes a pixel (the last ConfigResize asked so).
    bool m_resizeWide = false;
};

class CKvbIfDeviceQtx60 : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;
    uint32_t SelectTimecode(int value) override;
    uint32_t GetTimecode(cmn::timecode* out) override;
    uint32_t GetVersionInfo(VersionRecord* out) override;

protected:
    uint32_t BoardId() const override { return kBoardQtx60; }
};

// ------------------------------------------------------------------ KVB-810 resources

class CKvb810System : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;

protected:
    const char* InitialiseFailureText() const override { return "(SYS) InitialiseBoard failed %x"; }
};

class CKvb810RscSdi : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;
    uint32_t Config(const void* record) override;
    uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) override;

protected:
    const char* InitialiseFailureText() const override { return "SDI%d InitialiseBoard failed %x"; }
};

class CKvb810RscCodec : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;
    uint32_t Config(const void* record) override;
    uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) override;

protected:
    const char* InitialiseFailureText() const override { return "CODEC%d InitialiseBoard failed %x"; }
};

class CKvb810RscData : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;

protected:
    const char* InitialiseFailureText() const override { return "DATA%d InitialiseBoard failed %x"; }
    int InitialiseFailureLevel() const override { return 1; }
};

class CKvb810RscRs422 : public CKvbIfDeviceVmx214
{
public:
    using CKvbIfDeviceVmx214::CKvbIfDeviceVmx214;

protected:
    const char* InitialiseFailureText() const override { return "Rs422%d InitialiseBoard failed %x"; }
    int InitialiseFailureLevel() const override { return 1; }
};

// ------------------------------------------------------------------ QTX-60 resources

class CQtx60System : public CKvbIfDeviceQtx60
{
public:
    using CKvbIfDeviceQtx60::CKvbIfDeviceQtx60;

protected:
    const char* InitialiseFailureText() const override { return "(QTX55) InitialiseBoard failed %x"; }
};

class CQtx60RscSdi : public CKvbIfDeviceQtx60
{
public:
    using CKvbIfDeviceQtx60::CKvbIfDeviceQtx60;
    uint32_t Config(const void* record) override;
    uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) override;
};

class CQtx60RscCodec : public CKvbIfDeviceQtx60
{
public:
    using CKvbIfDeviceQtx60::CKvbIfDeviceQtx60;
    ~CQtx60RscCodec() override;
    uint32_t Config(const void* record) override;
    uint32_t CanConnect(boost::shared_ptr<IQtx60RscBase> source) override;
    uint32_t AddSubCodec(boost::shared_ptr<IQtx60RscBase> codec) override;

private:
    std::vector<boost::shared_ptr<IQtx60RscBase>> m_subCodecs;
    std::vector<uint8_t> m_subPorts;
};

class CQtx60RscData : public CKvbIfDeviceQtx60
{
public:
    using CKvbIfDeviceQtx60::CKvbIfDeviceQtx60;
};

class CQtx60RscRs422 : public CKvbIfDeviceQtx60
{
public:
    using CKvbIfDeviceQtx60::CKvbIfDeviceQtx60;
    uint32_t Config(const void* record) override;
    uint32_t SendTxCmd(const void* bytes, uint32_t length, const Rs422ReplyRecord* reply) override;
    uint32_t ReadRxReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status) override;
    uint32_t SetCyclicCommand(void (*callback)(void*), void* context, void* ring, uint32_t ringSize,
                              const Rs422CyclicRecord* command) override;
    uint32_t ReadCyclicReply(void* buffer, uint32_t size, uint32_t* length, uint32_t* status) override;
    uint32_t FetchCyclic(void* entry, uint32_t size, uint32_t* outSize, uint32_t* outCount) override;

private:
    uint32_t ReadReply(uint32_t mode, void* buffer, uint32_t size, uint32_t* length, uint32_t* status);
    std::mutex m_commandLock;
};

} // namespace KvbIf
