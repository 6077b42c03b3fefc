// Login names and passwords per server model. Settings with built-in
// defaults; never written to a log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace XAVCServer {

// Model code 21 is the RXC7100 unit, every other code the TLV-7700 server.
constexpr uint8_t kModelRXC7100 = 21;

class ServerLoginSettings {
public:
    std::string userName;
    std::string password;

    // Login line buffer is 128 bytes: "PASS " + text + CR LF must fit.
    static constexpr std::size_t kMaxTextLength = 120;

    // The settings in force for a model code.
    static ServerLoginSettings ForModel(uint8_t modelCode);
    // Replaces the settings of the model that modelCode selects. Refuses
    // (false, nothing changed) a text with CR, LF or NUL, an empty user name,
    // or a text longer than kMaxTextLength.
    static bool Set(uint8_t modelCode, const std::string& userName, const std::string& password);
    // Back to the built-in defaults for both models.
    static void ResetDefaults();
    // The built-in default of a model code (what ResetDefaults restores).
    static ServerLoginSettings Defaults(uint8_t modelCode);
};

} // namespace XAVCServer
