// A delegate that writes down what the panel module hands it.
#pragma once

#include "PanelCtrlDelegate.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RecordingDelegate : PanelCtrlDelegate
{
    std::mutex lock;
    std::vector<std::string> events;

    void add(std::string e)
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(std::move(e));
    }
    void panelConnectionChanged(int id, bool connected) override
    {
        add("connection " + std::to_string(id) + (connected ? " on" : " off"));
    }
    int panelKeyDown(int key, int flags, int id) override
    {
        add("key " + std::to_string(key) + " " + std::to_string(flags) + " " + std::to_string(id));
        return 0;
    }
    int handlePanelValue(int kind, int value, int raw, int id) override
    {
        add("value " + std::to_string(kind) + " " + std::to_string(value) + " " + std::to_string(raw) + " " +
            std::to_string(id));
        return 0;
    }
    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> out;
        out.swap(events);
        return out;
    }
    bool has(const std::string& e)
    {
        std::lock_guard<std::mutex> g(lock);
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    bool waitFor(const std::string& e, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (has(e))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return has(e);
    }
};
