// The command context of one card slot: the card library object, the
// card's resource list, the 24 MiB work buffer, the library and command
// logs, the report and observer threads; every command handler is one of
// its member functions ("cmd_" and the command name).
#pragma once

#include "CardLib.h"

#include <cstdint>
#include <string>
#include <vector>

class CLogMng;
class CReport;
class CObserve;
class CBbInOut;
class CBbOut;
class CRsIn;
class CEncProc;
class CDecProc;
class CEncDec;
class CRs422;
class CPrxyIn;

class CCommandIf
{
public:
    static constexpr uint32_t kWorkBufferBytes = 0x1800000;

    explicit CCommandIf(int slot);
    virtual ~CCommandIf();
    CCommandIf(const CCommandIf&) = delete;
    CCommandIf& operator=(const CCommandIf&) = delete;

    // 0; -1 no library object; -2 a folder problem or the library's
    // initialisation failed; -3 no work buffer; -4 no log manager.
    int Open();
    boost::shared_ptr<cardlib::IQtx60System> GetSystem(int* slot);
    cardlib::IVmx214Util* GetUtil(int* slot);
    // The board object behind the utility, or null.
    cardlib::CVmx214Base* GetBoard(int* slot);
    // Card resources by port mask and capability, handed out once and then
    // from the cache.
    boost::shared_ptr<cardlib::IQtx60RscSdi> GetRscSdi(int* slot, int portMask, uint32_t capability = 0);
    boost::shared_ptr<cardlib::IQtx60RscCodec> GetRscCodec(int* slot, int portMask, uint32_t capability = 0);
    boost::shared_ptr<cardlib::IQtx60RscData> GetRscData(int* slot, int portMask, uint32_t capability = 0);
    boost::shared_ptr<cardlib::IQtx60RscRs422> GetRscRs422(int* slot, int portMask, uint32_t capability = 0);
    const char* BuildTime() const { return m_BuildTime; }
    CLogMng* LibLog() const { return m_LogLib; }
    CLogMng* CmdLog() const { return m_LogCmd; }
    void SetLogLimits(int count, int size)
    {
        m_LogFileCount = count;
        m_LogFileSize = size;
    }

    // ---- handlers, in the order of the command table
    int cmd_exit(int argc, char** argv);
    int cmd_help(int argc, char** argv);
    int cmd_sleep(int argc, char** argv);
    int cmd_pci_cfg_read(int argc, char** argv);
    int cmd_pci_cfg_dump(int argc, char** argv);
    int cmd_pci_reg_read(int argc, char** argv);
    int cmd_pci_reg_write(int argc, char** argv);
    int cmd_pci_reg_dump(int argc, char** argv);
    int cmd_pci_result_dump(int argc, char** argv);
    int cmd_pci_set_command(int argc, char** argv);
    int cmd_pci_dma_read(int argc, char** argv);
    int cmd_pci_dma_write(int argc, char** argv);
    int cmd_pci_dma_chk_read(int argc, char** argv);
    int cmd_pci_dma_chk_write(int argc, char** argv);
    int cmd_start_fsync(int argc, char** argv);
    int cmd_config_sys_format(int argc, char** argv);
    int cmd_config_ref_format(int argc, char** argv);
    int cmd_set_sdi(int argc, char** argv);
    int cmd_select_path(int argc, char** argv);
    int cmd_config_meta(int argc, char** argv);
    int cmd_bbinout_init(int argc, char** argv);
    int cmd_bbinout_start(int argc, char** argv);
    int cmd_bbinout_stop(int argc, char** argv);
    int cmd_rsin_init(int argc, char** argv);
    int cmd_rsin_start(int argc, char** argv);
    int cmd_rsin_stop(int argc, char** argv);
    int cmd_bbout_init(int argc, char** argv);
    int cmd_bbout_start(int argc, char** argv);
    int cmd_bbout_stop(int argc, char** argv);
    int cmd_encdec_init(int argc, char** argv);
    int cmd_encdec_start(int argc, char** argv);
    int cmd_encdec_stop(int argc, char** argv);
    int cmd_enc_set(int argc, char** argv);
    int cmd_enc_init(int argc, char** argv);
    int cmd_enc_start(int argc, char** argv);
    int cmd_enc_stop(int argc, char** argv);
    int cmd_dec_set(int argc, char** argv);
    int cmd_dec_init(int argc, char** argv);
    int cmd_dec_start(int argc, char** argv);
    int cmd_dec_stop(int argc, char** argv);
    int cmd_rs422_check(int argc, char** argv);
    int cmd_rs422_test(int argc, char** argv);
    int cmd_rs422_init(int argc, char** argv);
    int cmd_rs422_start(int argc, char** argv);
    int cmd_rs422_stop(int argc, char** argv);
    int cmd_prxy_init(int argc, char** argv);
    int cmd_prxy_start(int argc, char** argv);
    int cmd_prxy_stop(int argc, char** argv);
    int cmd_obsv_start(int argc, char** argv);
    int cmd_obsv_stop(int argc, char** argv);
    int cmd_test(int argc, char** argv);
    int cmd_list(int argc, char** argv);
    int cmd_select_slot(int argc, char** argv);
    int cmd_eep_rd(int argc, char** argv);
    int cmd_eep_wr(int argc, char** argv);
    int cmd_flash_dump(int argc, char** argv);
    int cmd_flash_update(int argc, char** argv);
    int cmd_reset(int argc, char** argv);
    int cmd_serial(int argc, char** argv);
    int cmd_version(int argc, char** argv);
    int cmd_check(int argc, char** argv);
    int cmd_set_tc(int argc, char** argv);
    int cmd_init(int argc, char** argv);
    int cmd_flash_normal_update(int argc, char** argv);
    int cmd_flash_backup_update(int argc, char** argv);
    int cmd_settings(int argc, char** argv);
    int cmd_debug_mode(int argc, char** argv);
    int cmd_diff(int argc, char** argv);
    int cmd_comp_aud(int argc, char** argv);
    int cmd_rep_aud(int argc, char** argv);

private:
    // A port option's format and value after the defaults (value << 8 OR
    // format); -1 when the text is refused.
    int PortFormatDefaults(int port, int format, int value) const;
    template <typename Resource>
    boost::shared_ptr<Resource> GetResource(std::vector<boost::shared_ptr<Resource>>& cache, uint8_t type, int* slot,
                                            int portMask, uint32_t capability);
    void DeleteEngines();
    int FlashPreparation(boost::shared_ptr<cardlib::IQtx60System>& system, const void** table, uint32_t* boardId);
    int FlashAreaUpdate(int argc, char** argv, bool backup);
    // One block of the work buffer written to flash (mode word of the flash
    // writer: memory source, force bit).
    int WriteFlashBlock(cardlib::IQtx60System& system, uint32_t size, uint32_t address, uint32_t mode,
                        const char* label);
    // Copies of a failed check's evidence (the checked file when there is
    // one, both logs) and its line in the error list.
    void SaveEvidence(const char* checkedFile);
    // Flag 1 closes what belongs to the opened card, flag 2 opens it again.
    void Reopen(int slot, int flags);

    char m_BuildTime[32];
    int m_SlotNo;
    int m_ReportLevel = 4;
    uint8_t* m_WorkBuf = nullptr;
    CLogMng* m_LogLib = nullptr;
    CLogMng* m_LogCmd = nullptr;
    CReport* m_Report = nullptr;
    CObserve* m_Observe = nullptr;
    CRsIn* m_RsIn[4] = {};
    CBbOut* m_BbOut[4] = {};
    CBbInOut* m_BbInOut[2] = {};
    CEncProc* m_Enc[4] = {};
    CDecProc* m_Dec[4] = {};
    CEncDec* m_EncDec[2] = {};
    CRs422* m_Rs422[4] = {};
    CPrxyIn* m_PrxyIn[4] = {};
    int m_SysFormat = 2;
    int m_SdiFormat[4] = {2, 2, 2, 2};
    int m_SysClock = 2;
    int m_RefFormat = 0;
    int m_LogFileCount = 8;
    int m_LogFileSize = 0x300000;
    int m_Slot;
    int m_InPort = 0, m_OutPort = 0, m_OutBuf = 0;
    int m_RscCount = 0;
    cardlib::ResourceRecord* m_RscList = nullptr;
    boost::shared_ptr<cardlib::IQtx60Lib> m_Lib;
    boost::shared_ptr<cardlib::IQtx60System> m_System;
    std::vector<boost::shared_ptr<cardlib::IQtx60RscSdi>> m_RscSdi;
    std::vector<boost::shared_ptr<cardlib::IQtx60RscCodec>> m_RscCodec;
    std::vector<boost::shared_ptr<cardlib::IQtx60RscData>> m_RscData;
    std::vector<boost::shared_ptr<cardlib::IQtx60RscRs422>> m_RscRs422;
};

// A copy of a file into "__diff__" under a time stamp (type 0 the given
// file by its base name, 1 the library log, 2 the command log), or (type 3)
// the stamp and name as a line of "cardtoolErr.lst": 0; 1 no name; 2 too
// long; 3 no such file or a name that leaves its folder; else a copy failure.
int SaveErrorCopy(const char* fileName, int type);

// The board model of a device id ("QTX-60", "KVB-810", ... or "Unknown").
const char* BoardModelName(uint32_t deviceId);
// The slot-name line of the board commands' usages.
constexpr const char* kSlotNameLine = "   slotname = jr208 | jr209 | jr210 | lnc\n";
// True when the first further word asks for the usage ("help", four
// characters compared).
bool AsksHelp(int argc, char** argv);
