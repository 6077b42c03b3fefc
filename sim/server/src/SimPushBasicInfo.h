#pragma once
// The basic information a simulated server reports on its control
// connection (serial number and network addresses, 67 bytes), as a rule of
// its control listener, so that the identity the manager reads there matches
// (or, for tests, deliberately differs from) the serial of its hello push.

#include <array>
#include <cstdint>
#include <string>

#include "SimControlServer.h"

struct SimBasicInfo {
    uint32_t serial = 0;
    std::array<uint8_t, 4> virelPrimary{{0, 0, 0, 0}};
    std::array<uint8_t, 4> virelSecondary{{0, 0, 0, 0}};
    std::array<uint8_t, 4> address1{{0, 0, 0, 0}};
    std::array<uint8_t, 4> address2{{0, 0, 0, 0}};
    std::array<uint8_t, 4> address3{{0, 0, 0, 0}};

    // Addresses derived from a loopback address 127.0.0.n: VirelII 10.0.n.1
    // and 10.1.n.1, further addresses 127.0.0.n, 10.2.n.1, 10.3.n.1.
    static SimBasicInfo forAddress(uint32_t serial, const std::string& address);

    // The 67-byte record: serial big-endian at 0, VirelII addresses at 10
    // and 20, further addresses at 25, 39 and 53.
    std::array<uint8_t, 67> record() const;
    // A rule answering the basic-information sense with this record.
    SimControlServer::Rule rule() const;
    // Makes the control listener a server the manager accepts: the rule
    // above and, for an RXC7100 (model code 21 in the serial's top byte), a
    // 25-frame system format with port 0 recording and port 1 playing.
    void applyTo(SimControlServer& control) const;
};
