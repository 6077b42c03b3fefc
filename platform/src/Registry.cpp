#include <platform/Registry.h>
#include <platform/ProgramData.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Serialises read-modify-write of value files within the process.
std::mutex& registryLock()
{
    static std::mutex m;
    return m;
}

const char* rootName(RegistryRoot root)
{
    return root == RegistryRoot::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

bool isDirectory(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void makeFolders(const std::string& path)
{
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0755);
    }
}

// The existing entry of folder whose name equals part without regard to case.
std::string findNoCase(const std::string& folder, const std::string& part)
{
    std::string found;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                found = e->d_name;
                if (found == part)
                    break;
            }
        }
        ::closedir(d);
    }
    return found;
}

// Resolves a key path to its folder; creates missing levels when asked.
bool resolveKey(RegistryRoot root, std::string_view subKey, bool create, std::string& folder)
{
    std::string path = programDataRoot() + "/Registry/" + rootName(root);
    if (create)
        makeFolders(path);
    if (!isDirectory(path))
        return false;
    size_t i = 0;
    while (i <= subKey.size()) {
        size_t j = subKey.find_first_of("\\/", i);
        if (j == std::string_view::npos)
            j = subKey.size();
        const std::string part(subKey.substr(i, j - i));
        i = j + 1;
        if (part.empty())
            continue;
        if (part == "." || part == "..")
            return false;
        std::string existing = findNoCase(path, part);
        if (existing.empty()) {
            if (!create)
                return false;
            existing = part;
            if (::mkdir((path + "/" + existing).c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        path += "/" + existing;
        if (!isDirectory(path))
            return false;
    }
    folder = path;
    return true;
}

// One value: type 's' (string) or 'd' (32-bit number).
struct Value
{
    std::string name;
    char type;
    std::string data;
};

std::string escape(std::string_view s, bool isName)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '=':
            if (isName) { out += "\\="; break; }
            out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

// Reads one escaped field up to an unescaped stop character (or the end).
std::string unescape(const std::string& s, size_t& i, char stop)
{
    std::string out;
    while (i < s.size() && s[i] != stop) {
        char c = s[i++];
        // Only the escapes written here are read as such; any other
        // backslash (a hand-written Windows path) stands for itself.
        if (c == '\\' && i < s.size()) {
            const char e = s[i];
            if (e == 'n' || e == 'r' || e == '\\' || e == '=') {
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e;
                ++i;
            }
        }
        out += c;
    }
    return out;
}

// File format, one value a line:  name=s:text  or  name=d:decimal
std::vector<Value> loadValues(const std::string& folder)
{
    std::vector<Value> values;
    FILE* f = std::fopen((folder + "/.values").c_str(), "rb");
    if (!f)
        return values;
    std::string line;
    int c;
    auto flush = [&] {
        size_t i = 0;
        Value v;
        v.name = unescape(line, i, '=');
        if (i + 2 < line.size() && line[i] == '=' && (line[i + 1] == 's' || line[i + 1] == 'd')
            && line[i + 2] == ':') {
            v.type = line[i + 1];
            i += 3;
            v.data = unescape(line, i, '\n');
            values.push_back(std::move(v));
        }
        line.clear();
    };
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n')
            flush();
        else
            line += char(c);
    }
    if (!line.empty())
        flush();
    std::fclose(f);
    return values;
}

bool saveValues(const std::string& folder, const std::vector<Value>& values)
{
    std::string text;
    for (const Value& v : values)
        text += escape(v.name, true) + "=" + v.type + ":" + escape(v.data, false) + "\n";
    const std::string target = folder + "/.values";
    std::string temp = folder + "/.values.XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += size_t(n);
    }
    ::fchmod(fd, 0644);
    if (ok && ::fsync(fd) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok)
        ::unlink(temp.c_str());
    return ok;
}

Value* findValue(std::vector<Value>& values, std::string_view name)
{
    const std::string n(name);
    for (Value& v : values)
        if (::strcasecmp(v.name.c_str(), n.c_str()) == 0)
            return &v;
    return nullptr;
}

bool setValue(const std::string& folder, std::string_view name, char type, std::string data)
{
    if (folder.empty())
        return false;
    std::lock_guard<std::mutex> g(registryLock());
    std::vector<Value> values = loadValues(folder);
    if (Value* v = findValue(values, name)) {
        v->type = type;
        v->data = std::move(data);
    } else {
        values.push_back(Value{std::string(name), type, std::move(data)});
    }
    return saveValues(folder, values);
}

} // namespace

bool RegistryKey::open(RegistryRoot root, std::string_view subKey)
{
    m_folder.clear();
    return resolveKey(root, subKey, false, m_folder);
}

bool RegistryKey::create(RegistryRoot root, std::string_view subKey)
{
    m_folder.clear();
    std::lock_guard<std::mutex> g(registryLock());
    return resolveKey(root, subKey, true, m_folder);
}

bool RegistryKey::queryString(std::string_view name, std::string& value) const
{
    if (m_folder.empty())
        return false;
    std::lock_guard<std::mutex> g(registryLock());
    std::vector<Value> values = loadValues(m_folder);
    const Value* v = findValue(values, name);
    if (!v || v->type != 's')
        return false;
    value = v->data;
    return true;
}

bool RegistryKey::queryDword(std::string_view name, uint32_t& value) const
{
    if (m_folder.empty())
        return false;
    std::lock_guard<std::mutex> g(registryLock());
    std::vector<Value> values = loadValues(m_folder);
    const Value* v = findValue(values, name);
    if (!v || v->type != 'd' || v->data.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(v->data.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || n > 0xFFFFFFFFull)
        return false;
    value = uint32_t(n);
    return true;
}

bool RegistryKey::setString(std::string_view name, std::string_view value)
{
    return setValue(m_folder, name, 's', std::string(value));
}

bool RegistryKey::setDword(std::string_view name, uint32_t value)
{
    return setValue(m_folder, name, 'd', std::to_string(value));
}

bool RegistryKey::deleteValue(std::string_view name)
{
    if (m_folder.empty())
        return false;
    std::lock_guard<std::mutex> g(registryLock());
    std::vector<Value> values = loadValues(m_folder);
    Value* v = findValue(values, name);
    if (!v)
        return false;
    values.erase(values.begin() + (v - values.data()));
    return saveValues(m_folder, values);
}

std::vector<std::string> RegistryKey::valueNames() const
{
    std::vector<std::string> names;
    if (m_folder.empty())
        return names;
    std::lock_guard<std::mutex> g(registryLock());
    for (const Value& v : loadValues(m_folder))
        names.push_back(v.name);
    return names;
}

} // namespace platform
