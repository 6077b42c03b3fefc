#include "IpeHttpSource.h"

#include <curl/curl.h>
#include <utf8.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "IpeByteStream.h"
#include "files/WideToUtf8.h"
#include "streams/IpeRemoteFile.h"
#include "platform/DefaultProxy.h"

// The pair of easy handles of one URL.
struct IpeCurlHandle
{
    CURL* read = nullptr;
    CURL* info = nullptr;
    std::string url;
    ~IpeCurlHandle()
    {
        if (read)
            curl_easy_cleanup(read);
        if (info)
            curl_easy_cleanup(info);
    }
};

namespace {

std::mutex g_httpLock;
std::map<std::u16string, std::shared_ptr<IpeCurlHandle>> g_httpTable;
std::atomic<int64_t> g_deadlineMs{30000};
std::atomic<uint64_t> g_headerRequests{0};

std::u16string g_proxy, g_bypass, g_defaultProxy, g_defaultBypass;
std::once_flag g_defaultsRead;

void ReadDefaults()
{
    std::call_once(g_defaultsRead, [] { platform::GetDefaultProxyConfiguration(g_defaultProxy, g_defaultBypass); });
}

// Where a read's body goes: never past the asked size.
struct ReadTarget
{
    uint8_t* destination;
    uint32_t capacity;
    uint32_t count;
    uint64_t received; // everything the server sent, kept or not
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    const size_t length = size * count;
    if (auto* target = static_cast<ReadTarget*>(user))
    {
        const size_t room = target->capacity - target->count;
        const size_t kept = length < room ? length : room;
        std::memcpy(target->destination + target->count, data, kept);
        target->count += uint32_t(kept);
        target->received += length;
    }
    return length;
}

size_t DropHeaders(char*, size_t size, size_t count, void*) { return size * count; }

bool Configure(CURL* easy, const std::string& url, const std::string& proxy)
{
    const long deadline = long(g_deadlineMs.load());
    return curl_easy_setopt(easy, CURLOPT_URL, url.c_str()) == CURLE_OK &&
           (proxy.empty() || (curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
                              curl_easy_setopt(easy, CURLOPT_PROXYPORT, 80L) == CURLE_OK)) &&
           // Without a proxy set, none from the environment either: the
           // session's setting decides.
           (!proxy.empty() || curl_easy_setopt(easy, CURLOPT_PROXY, "") == CURLE_OK) &&
           curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, deadline) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, deadline) == CURLE_OK;
}

// A header request: the content length, -1 without one or for an error
// status (an error page is not the file).
int64_t HeaderRequest(CURL* easy)
{
    ++g_headerRequests;
    if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, DropHeaders) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_HEADER, 1L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L) != CURLE_OK || curl_easy_perform(easy) != CURLE_OK)
        return -2;
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || status >= 400)
        return -1;
    return int64_t(length);
}

} // namespace

std::chrono::milliseconds IpeHttpRequestDeadline()
{
    return std::chrono::milliseconds(g_deadlineMs.load());
}

void IpeHttpSetRequestDeadline(std::chrono::milliseconds deadline)
{
    g_deadlineMs = deadline.count();
}

uint64_t IpeHttpHeaderRequests()
{
    return g_headerRequests.load();
}

IpeFileHandle* OpenHttpFile(const char16_t* url)
{
    const std::u16string key(url);
    // A URL or proxy that is not UTF-16 text (a lone surrogate) names no
    // resource: the open fails.
    std::string urlText, proxy;
    try
    {
        urlText = WideToUtf8(key);
        proxy = WideToUtf8(IpeHttpGetSessionProxy());
    }
    catch (const utf8::exception&)
    {
        return nullptr;
    }
    std::lock_guard<std::mutex> hold(g_httpLock);
    auto found = g_httpTable.find(key);
    std::shared_ptr<IpeCurlHandle> pair;
    if (found != g_httpTable.end())
        pair = found->second;
    else
    {
        pair = std::make_shared<IpeCurlHandle>();
        pair->url = urlText;
        pair->read = curl_easy_init();
        if (!pair->read || !Configure(pair->read, pair->url, proxy) || HeaderRequest(pair->read) < -1)
            return nullptr;
        pair->info = curl_easy_init();
        if (!pair->info || !Configure(pair->info, pair->url, proxy) || HeaderRequest(pair->info) < -1)
            return nullptr;
        g_httpTable[key] = pair;
    }
    auto* handle = new IpeFileHandle;
    handle->http = std::move(pair);
    handle->alignment = 1;
    handle->kind = kIpeHttp;
    handle->locked = true;
    return handle;
}

int64_t HttpFileLength(IpeFileHandle* handle)
{
    std::lock_guard<std::mutex> hold(g_httpLock);
    const int64_t length = HeaderRequest(handle->http->info);
    return length < 0 ? -1 : length;
}

bool ReadHttpFile(IpeFileHandle* handle, void* buffer, uint64_t offset, uint32_t size, uint32_t* delivered)
{
    if (!buffer || size == 0)
        return false;
    std::lock_guard<std::mutex> hold(g_httpLock);
    CURL* easy = handle->http->read;
    ReadTarget target{static_cast<uint8_t*>(buffer), size, 0, 0};
    char range[128];
    std::snprintf(range, sizeof range, "%lld-%lld", static_cast<long long>(offset),
                  static_cast<long long>(offset + size - 1));
    if (curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &target) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_HEADER, 0L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L) != CURLE_OK ||
        curl_easy_setopt(easy, CURLOPT_RANGE, range) != CURLE_OK || curl_easy_perform(easy) != CURLE_OK)
        return false;
    // The range asked, or the whole body from its start: anything else
    // (another range, an error page, a body shorter than announced) is no
    // part of the file.
    long status = 0;
    curl_off_t announced = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (status != 206 && !(status == 200 && offset == 0))
        return false;
    if (announced >= 0 && target.received != uint64_t(announced))
        return false;
    if (delivered)
        *delivered = target.count;
    return target.count > 0;
}

bool CloseHttpFile(IpeFileHandle* handle)
{
    bool found = false;
    {
        std::lock_guard<std::mutex> hold(g_httpLock);
        for (auto it = g_httpTable.begin(); it != g_httpTable.end(); ++it)
            if (it->second == handle->http)
            {
                g_httpTable.erase(it);
                found = true;
                break;
            }
        delete handle; // the last holder of the pair cleans the easy handles up under the lock
    }
    return found;
}

extern "C" KU_STREAMS_API const char16_t* IpeHttpGetSessionProxy()
{
    std::lock_guard<std::mutex> hold(IpeProxyLock());
    if (g_proxy.empty())
    {
        ReadDefaults();
        g_proxy = g_defaultProxy;
    }
    return g_proxy.c_str();
}

extern "C" KU_STREAMS_API const char16_t* IpeHttpGetSessionProxyBypass()
{
    std::lock_guard<std::mutex> hold(IpeProxyLock());
    if (g_bypass.empty())
    {
        ReadDefaults();
        g_bypass = g_defaultBypass;
    }
    return g_bypass.c_str();
}

extern "C" KU_STREAMS_API void IpeHttpSetSession(const char16_t* proxy, const char16_t* bypass)
{
    std::lock_guard<std::mutex> hold(IpeProxyLock());
    const std::u16string p = proxy ? proxy : u"", b = bypass ? bypass : u"";
    if (p != g_proxy)
        g_proxy = p;
    if (b != g_bypass)
        g_bypass = b;
}
