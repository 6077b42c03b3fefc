// Figures of the panel stack on the simulated panel: the time from a key
// press on the panel to panelKeyDown at the delegate (p50/p99 of 1,000
// presses, one every 10 ms and one every 1 ms), and the time of one LED
// exchange (PutLedData through the panel interface).
#include "FigureArgs.h"
#include "KhDeviceManager.h"
#include "PanelCtrlDelegate.h"
#include "RealPanelCtrlModule.h"
#include "SettingData.h"
#include "SimPanel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>
#include "FigureStats.h"

using Clock = std::chrono::steady_clock;

namespace {

struct TimingDelegate : PanelCtrlDelegate
{
    std::atomic<int64_t> lastKeyNs{0};
    std::atomic<int> keys{0};
    void panelConnectionChanged(int, bool connected) override { this->connected = connected; }
    int panelKeyDown(int, int, int) override
    {
        lastKeyNs = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
        ++keys;
        return 0;
    }
    std::atomic<bool> connected{false};
};

} // namespace

int main(int argc, char **argv)
{
    kuvobench::FigureArgs("PanelKeyFigure\n"
                          "  key press on the simulated panel to panelKeyDown (p50, p99), and one LED\n"
                          "  exchange; takes no arguments.\n")
        .parse(argc, argv);
    setenv("PROGRAMDATA", "/tmp", 0);
    simpanel::SimPanel sim("\\\\?\\usb#vid_054e&pid_0231#figure", 0);
    sim.plug();
    SettingData settings;
    TimingDelegate delegate;
    RealPanelCtrlModule module;
    if (!module.Init(&delegate))
        return 1;
    for (int i = 0; i < 5000 && !delegate.connected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!delegate.connected) {
        std::fprintf(stderr, "no panel\n");
        return 1;
    }
    const uint32_t play = simpanel::keyMask("PLAY");
    for (int intervalMs : {10, 1}) {
        std::vector<double> latencies;
        int lost = 0;
        for (int i = 0; i < 1000; ++i) {
            const int before = delegate.keys;
            const auto pressed = Clock::now();
            sim.pressKeys(play);
            sim.releaseKeys(play);
            const auto deadline = pressed + std::chrono::milliseconds(500);
            while (delegate.keys == before && Clock::now() < deadline)
                std::this_thread::yield();
            if (delegate.keys == before) {
                ++lost;
                continue;
            }
            const int64_t pressedNs =
                std::chrono::duration_cast<std::chrono::nanoseconds>(pressed.time_since_epoch()).count();
            latencies.push_back(double(delegate.lastKeyNs - pressedNs) / 1000.0);
            std::this_thread::sleep_until(pressed + std::chrono::milliseconds(intervalMs));
        }
        std::printf("key press to panelKeyDown, a press every %2d ms: p50 %.0f us, p99 %.0f us, %d lost of 1000\n",
                    intervalMs, kuvobench::Percentile(latencies, 0.5), kuvobench::Percentile(latencies, 0.99), lost);
    }
    std::vector<double> exchanges;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        module.panelInterface()->PutLedData(1, uint64_t(i));
        exchanges.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::printf("one LED exchange (PutLedData): p50 %.0f us, p99 %.0f us over 1000\n", kuvobench::Percentile(exchanges, 0.5),
                kuvobench::Percentile(exchanges, 0.99));
    module.panelInterface()->Uninitialize();
    ReleaseDevMgr();
    return 0;
}
