// panel-watch: a test peer that binds the panel module like the controller
// does and prints what it reports, one line per event:
//   connected 1 | removed 1 | key PLAY 5 panel 1 | lever 800 panel 1 |
//   jog 10 raw 3 panel 1
// Runs until SIGINT or SIGTERM, or for --seconds N. With the simulated panel
// loaded by name (KUVO_DEVICE_PROVIDERS=libsim-panel.so), sim-panel-ctl
// drives the panel.
#include "KhDeviceManager.h"
#include "PanelCtrlDelegate.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

struct PrintingDelegate : PanelCtrlDelegate
{
    std::mutex lock;
    void line(const char* format, int a, int b = 0, int c = 0)
    {
        std::lock_guard<std::mutex> g(lock);
        std::printf(format, a, b, c);
        std::printf("\n");
        std::fflush(stdout);
    }
    void panelConnectionChanged(int id, bool connected) override
    {
        line(connected ? "connected %d" : "removed %d", id);
    }
    int panelKeyDown(int key, int, int id) override
    {
        std::lock_guard<std::mutex> g(lock);
        std::printf("key %s %d panel %d\n", RealPanelCtrlModule::keyName(key).toUtf8().constData(), key, id);
        std::fflush(stdout);
        return 0;
    }
    int handlePanelValue(int kind, int value, int raw, int id) override
    {
        if (kind == 3)
            line("lever %d panel %d", value, id);
        else
            line("jog %d raw %d panel %d", value, raw, id);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv)
{
    int seconds = 0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::atoi(argv[i + 1]);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    SettingData settings;
    PrintingDelegate delegate;
    RealPanelCtrlModule module;
    if (!module.Init(&delegate)) {
        std::fprintf(stderr, "panel-watch: the panel stack did not start\n");
        return 1;
    }
    std::printf("watching\n");
    std::fflush(stdout);

    timespec wait{1, 0};
    for (int waited = 0; seconds == 0 || waited < seconds; ++waited)
        if (sigtimedwait(&stop, nullptr, &wait) > 0)
            break;

    module.clearLeds(-1);
    module.panelInterface()->Uninitialize();
    ReleaseDevMgr();
    return 0;
}
