// Registry stand-in: keys are folders under <program data>/Registry/<root>/
// (SOFTWARE\Kuvo\... becomes SOFTWARE/Kuvo/...), each key's values live in
// one text file ".values" in its folder, rewritten atomically (temp + rename).
// Key and value names are matched without regard to case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

class RegistryKey
{
public:
    RegistryKey() = default;

    // Opens an existing key; false when it does not exist.
    bool open(RegistryRoot root, std::string_view subKey);
    // Opens a key, creating it (and its parents) when missing.
    bool create(RegistryRoot root, std::string_view subKey);
    void close() { m_folder.clear(); }
    bool isOpen() const { return !m_folder.empty(); }

    // false when the key is not open, the value is missing or of another type.
    bool queryString(std::string_view name, std::string& value) const;
    bool queryDword(std::string_view name, uint32_t& value) const;
    // false when the key is not open or the file cannot be written.
    bool setString(std::string_view name, std::string_view value);
    bool setDword(std::string_view name, uint32_t value);
    bool deleteValue(std::string_view name);
    std::vector<std::string> valueNames() const;

    // The key's folder (for diagnostics).
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder;
};

} // namespace platform
