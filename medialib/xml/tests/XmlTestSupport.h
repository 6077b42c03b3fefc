// Files and commands of the XML tests.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/Utf8Text.h"

namespace xmltest {

// A fresh folder for each test, removed at its end.
class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/kuxmlXXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    _KuString WideFile(const std::string& name) const { return FromUtf8(File(name)); }

private:
    std::string m_path;
};

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Standard output of a shell command; status receives its exit status.
inline std::string Run(const std::string& command, int* status = nullptr)
{
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return out;
    }
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    const int rc = pclose(pipe);
    if (status)
        *status = rc;
    return out;
}

// True when xmllint reads the file as well-formed XML.
inline bool WellFormed(const std::string& path)
{
    int status = -1;
    Run("xmllint --noout '" + path + "'", &status);
    return status == 0;
}

// The string value of an XPath expression, as xmllint gives it.
inline std::string XPathText(const std::string& path, const std::string& expression)
{
    std::string text = Run("xmllint --xpath 'string(" + expression + ")' '" + path + "'");
    if (!text.empty() && text.back() == '\n')
        text.pop_back(); // the tool's own line end
    return text;
}

} // namespace xmltest
