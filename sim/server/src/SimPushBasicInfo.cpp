#include "SimPushBasicInfo.h"

#include <cstdio>
#include <cstring>

namespace {
const char kDigits[] = "0123456789abcdef";
}

SimBasicInfo SimBasicInfo::forAddress(uint32_t serial, const std::string& address)
{
    unsigned a = 127, b = 0, c = 0, d = 2;
    std::sscanf(address.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
    SimBasicInfo i;
    i.serial = serial;
    const uint8_t n = uint8_t(d);
    i.virelPrimary = {{10, 0, n, 1}};
    i.virelSecondary = {{10, 1, n, 1}};
    i.address1 = {{uint8_t(a), uint8_t(b), uint8_t(c), n}};
    i.address2 = {{10, 2, n, 1}};
    i.address3 = {{10, 3, n, 1}};
    return i;
}

std::array<uint8_t, 67> SimBasicInfo::record() const
{
    std::array<uint8_t, 67> r{};
    r[0] = uint8_t(serial >> 24);
    r[1] = uint8_t(serial >> 16);
    r[2] = uint8_t(serial >> 8);
    r[3] = uint8_t(serial);
    std::memcpy(&r[10], virelPrimary.data(), 4);
    std::memcpy(&r[20], virelSecondary.data(), 4);
    std::memcpy(&r[25], address1.data(), 4);
    std::memcpy(&r[39], address2.data(), 4);
    std::memcpy(&r[53], address3.data(), 4);
    return r;
}

SimControlServer::Rule SimBasicInfo::rule() const
{
    // Reply frame: 30, data length, F1 1C, one status byte, the record,
    // checksum (low byte of the sum of the bytes before it).
    std::string frame;
    frame.push_back(char(0x30));
    frame.push_back(char(68));
    frame.push_back(char(0xF1));
    frame.push_back(char(0x1C));
    frame.push_back(char(0x80));
    const auto r = record();
    frame.append(reinterpret_cast<const char*>(r.data()), r.size());
    unsigned sum = 0;
    for (char ch : frame)
        sum += uint8_t(ch);
    frame.push_back(char(sum & 0xFF));
    std::string hex;
    for (char ch : frame) {
        hex.push_back(kDigits[uint8_t(ch) >> 4]);
        hex.push_back(kDigits[uint8_t(ch) & 15]);
    }
    SimControlServer::Rule rule;
    rule.prefix = "SITE DISK 0 0 3002f11c8001";
    rule.action = SimControlServer::Rule::Reply;
    rule.reply = "200 " + hex + "\r\n";
    rule.times = -1;
    return rule;
}

void SimBasicInfo::applyTo(SimControlServer& control) const
{
    control.AddRule(rule());
    std::shared_ptr<SimServerModel> model = control.Model();
    if (!model || (serial >> 24) != 21)
        return;
    std::array<uint8_t, 145> format{};
    format[1] = 2;  // system frequency: 25
    format[2] = 5;  // encoder board configuration
    format[3] = 0;  // user system type: single
    model->SetRxcFormatRecord(format);
    model->SetPortType(0, 1);
    model->SetPortType(1, 2);
}
