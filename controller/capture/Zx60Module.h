#pragma once
// The codec-card input of the controller: finds up to two cards, picks up to
// eight SDI inputs, configures them for capture and stops them at exit. One
// module per process.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "KvbIf.h"
#include "Zx60BufMng.h"
#include "Zx60Delegate.h"

// One SDI input: its resource, capture parameters, buffers and threads.
class Zx60Input {
public:
    explicit Zx60Input(int index = 0);
    ~Zx60Input();

    bool configure(int formatCode, int subFormat, int depthCode, int flags);
    int start();

    Zx60BufMng &bufMng() { return m_bufMng; }
    const QString &name() const { return m_name; }
    KvbIf::IQtx60RscSdi *sdi() const { return m_sdi; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int flags() const { return m_flags; }
    unsigned basebandSize() const { return m_basebandSize; }
    unsigned resizedSize() const { return m_resizedSize; }
    unsigned audioSize() const { return m_audioSize; }
    unsigned metadataSize() const { return m_metadataSize; }
    int resizedWidth() const { return m_resizedWidth; }
    int resizedHeight() const { return m_resizedHeight; }

    // Picture size of a card video format code; 0, 0 for an unknown code.
    static void sizeOfFormat(int formatCode, int *width, int *height);
    // Bytes of one 4:2:2 baseband picture by depth code, rounded up to 1 KiB.
    static unsigned basebandBytes(int width, int height, int depthCode);

    // Called from the card library's receive thread once per frame.
    void wake() { m_readThread.wake(); }

private:
    friend class Zx60Module;
    // Asks both threads to end; true when both ended within the wait.
    void requestStop();
    bool join(unsigned long ms);

    int m_index;
    QString m_name;
    Zx60BufMng m_bufMng;
    Zx60ConvertThread m_convertThread;
    Zx60ReadThread m_readThread;
    KvbIf::IQtx60RscSdi *m_sdi = nullptr;
    boost::shared_ptr<KvbIf::IQtx60RscSdi> m_sdiKeep;  // for an input let go at exit
    int m_width = 1920, m_height = 0;
    int m_depthCode = 0;
    int m_dataFormat = 32, m_chromaFormat = 0;
    int m_formatCode = 2, m_subFormat = 3;
    int32_t m_rxHandle = -1;
    int m_flags = 7;
    int m_resizedWidth = 0, m_resizedHeight = 0;
    unsigned m_basebandSize = 0, m_resizedSize = 0, m_audioSize = 0, m_metadataSize = 0;
};

class Zx60Module {
public:
    using LibFactory = std::function<boost::shared_ptr<KvbIf::IQtx60Lib>(int)>;
    static constexpr int kMaxInputs = 8;

    static Zx60Module *instance();
    static Zx60Module *create();
    // The factory init uses for the card library objects; empty: the card
    // library's CreateKvbIfLib.
    static void setLibFactory(LibFactory factory);
    // The pause after each card found (200 ms).
    static void setDiscoveryPauseMs(int ms);
    // The bound of each thread join at exit (3000 ms).
    static void setStopWaitMs(int ms);

    bool init(Zx60InitStatus *status);
    int configureSystemFormat(int formatCode);
    // Stops the inputs and deletes the module; the process-wide pointer is
    // cleared.
    void stop();

    Zx60Input *input(int i) { return i >= 0 && i < kMaxInputs ? m_inputs[size_t(i)].get() : nullptr; }
    int inputCount() const { return m_inputCount; }
    int cardCount() const { return m_cardCount; }
    bool initialised() const { return m_initialised; }
    int lastResult() const { return m_lastResult; }

    static int systemFormatFor(int formatCode);

private:
    Zx60Module();
    ~Zx60Module();
    bool discover();
    bool readCard(int slot, bool *skipInputs);
    bool pickInputs();

    std::array<boost::shared_ptr<KvbIf::IQtx60Lib>, 2> m_libs;
    std::array<boost::shared_ptr<KvbIf::IQtx60RscSdi>, kMaxInputs> m_sdis;
    std::array<std::array<KvbIf::ResourceRecord, 32>, 2> m_records{};
    std::array<int, 2> m_recordCounts{{0, 0}};
    std::array<bool, 2> m_listRead{{false, false}};
    int m_inputCount = 0;
    bool m_initialised = false;
    std::array<std::unique_ptr<Zx60Input>, kMaxInputs> m_inputs;
    std::array<int, 2> m_boardNo{{0, 0}};
    int m_lastResult = -1;
    int m_cardCount = 0;
};
