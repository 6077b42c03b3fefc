// Prints the time from queueing the load of a 20-clip playlist on a port to
// the simulated server holding the whole uploaded edit list (p50 and p99
// over 200 loads on loopback). The module's wait for the server to show the
// list is not part of the figure: it ends when the upload is complete.

#include "ProtocolSettings.h"
#include "ServerCtrlModule.h"
#include "ServerFileTable.h"
#include "ServerStatuDelegate.h"
#include "SimControlServer.h"
#include "SimServerModel.h"
#include "VFLObject.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Counts finished loads, so that a load is queued only once the one before
// it has finished (its wait for the server to show the list included).
class Loads : public ServerStatuDelegate
{
public:
    void onPlaylistLoaded(int, const ServerPlaylist&, const QString&, int, const QByteArray&) override { ++done; }
    std::atomic<int> done{0};
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    auto model = std::make_shared<SimServerModel>();
    model->SetPortType(0, 1);
    model->SetPortType(1, 2);
    model->SetSerial(0x12000001);
    SimControlServer sim(model);
    if (!sim.Start("127.0.0.2", 0)) {
        std::fprintf(stderr, "simulated server did not start\n");
        return 1;
    }
    XAVCServer::ProtocolSettings s = XAVCServer::GetProtocolSettings();
    s.controlPort = sim.Port();
    XAVCServer::SetProtocolSettings(s);
    ServerCtrlModule module;
    Loads loads;
    module.Initialize(&loads);
    SimClip clip;
    clip.fileName = "CLPA0001";
    clip.fileId = 0x100;
    clip.clipId = "001A";
    clip.length = 3000;
    clip.entryType = 0x60;
    clip.outOffset = 2999;
    clip.identity[0] = 1;
    clip.materialId[0] = 1;
    model->AddClip(clip);
    if (!module.OpenXAVCServer(QStringLiteral("127.0.0.2"), 18)) {
        std::fprintf(stderr, "open failed\n");
        return 1;
    }
    ServerFileInfo file;
    for (int i = 0; i < 200 && !module.fileTable().findByName(QStringLiteral("CLPA0001"), &file); ++i) {
        module.GetFileList(false);
        QThread::msleep(10);
    }
    if (file.fileName.isEmpty()) {
        std::fprintf(stderr, "clip not listed\n");
        return 1;
    }
    VFLObject list;
    list.name = QStringLiteral("PL0001");
    list.localServer = 0x12000001;
    for (int i = 0; i < 20; ++i) {
        VFLEntry e;
        e.file = file;
        e.inOffset = i * 100;
        e.outOffset = i * 100 + 49;
        list.clips.append(e);
    }
    const int kCount = 200;
    std::vector<double> ms;
    for (int i = 0; i < kCount; ++i) {
        const std::size_t before = model->Uploads().size();
        const auto t0 = std::chrono::steady_clock::now();
        module.LoadPlaylist(1, &list, 0, true);
        bool got = false;
        for (int spin = 0; spin < 100000 && !got; ++spin) {
            got = model->Uploads().size() > before;
            if (!got)
                std::this_thread::yield();
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (!got) {
            std::fprintf(stderr, "upload %d did not arrive\n", i);
            return 1;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        for (int wait = 0; wait < 500 && loads.done.load() <= i; ++wait)
            QThread::msleep(2);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("queued playlist load (20 clips, variable layout) to upload complete: p50 %.2f ms, p99 %.2f ms (%d loads)\n",
                ms[ms.size() / 2], ms[ms.size() * 99 / 100], kCount);
    module.CloseXAVCServer();
    sim.Stop();
    return 0;
}
