// The library object of one card: opens the card through a stream utility,
// lists the board's resources and creates the resource objects.
#pragma once

#include <KvbIf.h>

namespace KvbIf {

class CKvbIfDeviceVmx214;

class CQtx60Lib : public IQtx60Lib
{
public:
    explicit CQtx60Lib(int value) : m_value(value) {}
    ~CQtx60Lib();
    CQtx60Lib(const CQtx60Lib&) = delete;
    CQtx60Lib& operator=(const CQtx60Lib&) = delete;

    uint32_t Initialise(int slot, ResourceRecord* list, int* count) override;
    uint32_t GetSystem(boost::shared_ptr<IQtx60System>& out, const ResourceRecord* record) override;
    uint32_t GetRscCodec(boost::shared_ptr<IQtx60RscCodec>& out, const ResourceRecord* record) override;
    uint32_t GetRscSdi(boost::shared_ptr<IQtx60RscSdi>& out, const ResourceRecord* record) override;
    uint32_t GetRscData(boost::shared_ptr<IQtx60RscData>& out, const ResourceRecord* record) override;
    uint32_t GetRscRs422(boost::shared_ptr<IQtx60RscRs422>& out, const ResourceRecord* record) override;
    uint32_t ResetBoard(int mode) override;
    uint32_t ConfigSystemFormat(int format, int value) override;
    uint32_t Nop(int, int, int) override { return 0; }
    uint32_t SetLogHandler(LogHandler callback, void* context, int maximumLevel, int categoryMask) override;
    uint32_t SetResultRing(qtx60::UtilRingCallback callback, uint32_t context, void* buffer, uint32_t size) override;
    uint32_t GetResultRingIndex(uint32_t* index) override;

    int Value() const { return m_value; }

private:
    uint32_t BoardId() const;
    // The device object of the record's type on this board, initialised;
    // null with the reason in *result.
    boost::shared_ptr<CKvbIfDeviceVmx214> Create(const ResourceRecord* record, uint8_t type, uint32_t* result);
    void ReleaseUtil();

    int m_value;
    qtx60::IVmx214Util* m_util = nullptr;
    LogHandler m_logCallback = nullptr;
    void* m_logContext = nullptr;
    int m_logLevel = 0;
    int m_logMask = 0;
};

} // namespace KvbIf
