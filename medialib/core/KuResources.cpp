#include "core/KuResources.h"

#include <cstring>
#include <map>
#include <new>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTextStream>

#include "core/KuCanvas.h"

namespace {

QString Root(const char16_t* module)
{
    if (!module || !*module)
        return QStringLiteral(":/KuFileIO/");
    return QStringLiteral(":/") + QString::fromUtf16(module) + QStringLiteral("/");
}

// The module's string table block as the resource functions give it: for
// each of its 16 strings a 16-bit length and that many UTF-16 units.
bool StringBlock(const QString& root, uint32_t block, std::vector<char16_t>& units)
{
    QFile file(root + QStringLiteral("strings.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::map<uint32_t, QString> strings;
    const uint32_t first = (block - 1) * 16;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).remove(QLatin1Char('\n'));
        const int tab = line.indexOf(QLatin1Char('\t'));
        bool number = false;
        const uint32_t id = line.left(tab).toUInt(&number);
        if (tab < 0 || !number || id < first || id >= first + 16)
            continue;
        strings[id] = line.mid(tab + 1).left(0xFFFF);
    }
    if (strings.empty())
        return false;
    units.clear();
    for (uint32_t id = first; id < first + 16; ++id) {
        const QString text = strings.count(id) ? strings[id] : QString();
        units.push_back(static_cast<char16_t>(text.size()));
        for (const QChar c : text)
            units.push_back(c.unicode());
    }
    return true;
}

bool ImageBytes(const QString& root, int32_t id, QByteArray& bytes)
{
    for (const char* type : {"PNG", "JPG", "BITMAP", "BINARY"}) {
        QFile file(root + QString::fromLatin1(type) + QStringLiteral("/") + QString::number(id));
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            return true;
        }
    }
    return false;
}

bool IsCellType(int32_t type)
{
    return (type & 0xF0000) == kKuResCell || (type & 0xF0000) == kKuResFramedCell;
}

} // namespace

void KuRemoveMnemonics(_KuString& text)
{
    std::size_t at = 0;
    while ((at = text.find(u'&', at)) != _KuString::npos) {
        text.erase(at, 1);
        if (at < text.size() && text[at] == u'&')
            ++at;
    }
}

KuResCache::~KuResCache()
{
    Clear();
}

void KuResCache::Free(std::unique_ptr<KuResCacheEntry>& entry)
{
    if (!entry)
        return;
    if (entry->owned && entry->data) {
        if (entry->type == kKuResImage || IsCellType(entry->type))
            delete static_cast<KuImage*>(entry->data);
        else if (entry->type == kKuResBlock)
            delete static_cast<QByteArray*>(entry->data);
        else
            delete[] static_cast<uint8_t*>(entry->data);
    }
    entry.reset();
}

void KuResCache::Clear()
{
    for (auto& entry : m_entries)
        Free(entry);
    m_entries.clear();
}

void KuResCache::Release(uint64_t key)
{
    for (auto& entry : m_entries) {
        if (!entry || entry->key != key)
            continue;
        if (!entry->owned || !entry->data || (entry->type < 0x10000 && entry->type != kKuResImage &&
                                               entry->type != kKuResBlock))
            break;
        const bool cell = IsCellType(entry->type);
        if (--entry->uses <= 0)
            Free(entry);
        if (cell)
            break;
    }
    for (auto& entry : m_entries) {
        if (!entry || entry->key != key)
            continue;
        if (entry->owned && entry->data && (entry->type == kKuResBytes || entry->type == kKuResText) &&
            --entry->uses <= 0)
            Free(entry);
        break;
    }
}

void KuResCache::Add(uint64_t key, int32_t size, void* data, bool owned, int32_t type)
{
    auto entry = std::make_unique<KuResCacheEntry>();
    entry->key = key;
    entry->size = size;
    entry->data = data;
    entry->owned = owned;
    entry->type = type;
    entry->uses = 1;
    m_entries.push_back(std::move(entry));
}

void* KuResCache::Store(uint64_t key, int32_t size, const void* source, int32_t type)
{
    if ((type & 0xF0000) != 0 || !source)
        return nullptr;
    void* data = nullptr;
    int32_t stored = size;
    if (type == kKuResImage) {
        const auto* bytes = static_cast<const QByteArray*>(source);
        auto bitmap = std::make_unique<QImage>();
        if (!bitmap->loadFromData(*bytes))
            return nullptr;
        data = new (std::nothrow) KuImage(std::move(bitmap), true);
        stored = -1;
    } else if (type == kKuResBlock) {
        if (size < 0)
            return nullptr;
        data = new (std::nothrow) QByteArray(static_cast<const char*>(source), size);
    } else if (type == kKuResText) {
        if (size < 0 || size % 2 != 0)
            return nullptr;
        auto* text = new (std::nothrow) char16_t[static_cast<std::size_t>(size) / 2 + 1];
        if (text) {
            std::memcpy(text, source, static_cast<std::size_t>(size));
            text[size / 2] = 0;
        }
        data = text;
        stored = size + 2;
    } else {
        if (size < 0)
            return nullptr;
        auto* bytes = new (std::nothrow) uint8_t[static_cast<std::size_t>(size) + 1];
        if (bytes)
            std::memcpy(bytes, source, static_cast<std::size_t>(size));
        data = bytes;
    }
    if (!data)
        return nullptr;
    Add(key, stored, data, true, type);
    return data;
}

KuResCacheEntry* KuResCache::FindByData(const void* data)
{
    for (auto& entry : m_entries) {
        if (entry && entry->data == data && entry->type == 0)
            return entry.get();
    }
    return nullptr;
}

void* KuResCache::Find(uint64_t key, int32_t type, int32_t* size)
{
    for (auto& entry : m_entries) {
        if (!entry || entry->key != key || (type != 0 && entry->type != type))
            continue;
        ++entry->uses;
        if (size)
            *size = entry->size;
        return entry->data;
    }
    return nullptr;
}

class KuResourcesImpl
{
public:
    ~KuResourcesImpl()
    {
        if (m_ownsCache)
            delete m_cache;
    }

    int32_t Open(const char16_t* module, KuResCache** cache)
    {
        if (cache && *cache) {
            m_cache = *cache;
        } else {
            m_cache = new (std::nothrow) KuResCache;
            if (!m_cache)
                return kKuResNoMemory;
            m_ownsCache = true;
        }
        const QString root = Root(module);
        if (!QDir(root).exists())
            return kKuResNoModule;
        m_root = root;
        m_open = true;
        return kKuResOk;
    }

    int32_t LoadString(uint32_t id, _KuString& text)
    {
        text.clear();
        if (!m_open || id == 0 || static_cast<int32_t>(id) < 0)
            return kKuResBadArgument;
        if (const auto* cached = static_cast<const char16_t*>(m_cache->Find(id, kKuResText)))
            text = cached;
        if (!text.empty() || id > 0xFFFF)
            return kKuResOk;
        std::vector<char16_t> block;
        if (!StringBlock(m_root, (id >> 4) + 1, block))
            return kKuResNotFound;
        std::size_t at = 0;
        const uint32_t index = id & 15;
        for (uint32_t i = 0; i < index && at < block.size(); ++i)
            at += 1 + block[at];
        if (at >= block.size())
            return kKuResOk;
        const std::size_t length = block[at];
        if (length == 0 || at + 1 + length > block.size()) {
            m_cache->Add(id, 0, nullptr, false, kKuResText);
            return kKuResOk;
        }
        if (const auto* stored = static_cast<const char16_t*>(
                m_cache->Store(id, static_cast<int32_t>(2 * length), block.data() + at + 1, kKuResText)))
            text = stored;
        return kKuResOk;
    }

    int32_t GetImage(int32_t id, KuImage** image)
    {
        if (image)
            *image = nullptr;
        if (!m_open || id <= 0 || !image)
            return kKuResBadArgument;
        if (auto* cached = static_cast<KuImage*>(m_cache->Find(static_cast<uint64_t>(id), kKuResImage))) {
            *image = cached;
            return kKuResOk;
        }
        QByteArray bytes;
        if (!ImageBytes(m_root, id, bytes))
            return kKuResNotFound;
        if (bytes.isEmpty())
            return kKuResCannotLoad;
        auto* block = static_cast<QByteArray*>(
            m_cache->Store(static_cast<uint64_t>(id), static_cast<int32_t>(bytes.size()), bytes.constData(), kKuResBlock));
        if (!block)
            return kKuResCannotLoad;
        auto* decoded = static_cast<KuImage*>(m_cache->Store(static_cast<uint64_t>(id), -1, block, kKuResImage));
        if (!decoded)
            return kKuResCannotLoad;
        *image = decoded;
        return kKuResOk;
    }

    int32_t GetCellBitmaps(KuImage* strip, int index, int count, const QImage** normal, const QImage** framed)
    {
        if (!strip || index < 0 || !normal || (strip->Width() == 0 && strip->Height() == 0))
            return kKuResBadArgument;
        *normal = nullptr;
        const int width = strip->Width(), height = strip->Height();
        if (count <= 0) {
            if (height == 0)
                return kKuResBadArgument;
            count = width / height;
        }
        const int cellWidth = count > 0 ? width / count : 0;
        if (cellWidth == 0 || width % cellWidth != 0 || count < index)
            return kKuResBadArgument;
        const uint64_t key = reinterpret_cast<uintptr_t>(strip);
        const int32_t cellType = index | kKuResCell;
        KuImage* cell = static_cast<KuImage*>(m_cache->Find(key, cellType));
        const QImage* handle = nullptr;
        if (!cell) {
            std::unique_ptr<KuImage> made(KuImage::Cut(*strip, index * cellWidth, 0, cellWidth, height));
            if (!made || made->MakeBitmapHandle(0xFF0000FF, &handle) != 0)
                return kKuResNoCell;
            cell = made.release();
            m_cache->Add(key, -1, cell, true, cellType);
        } else {
            handle = cell->Handle();
        }
        *normal = handle;
        if (!framed)
            return kKuResOk;
        const int32_t framedType = index | kKuResFramedCell;
        KuImage* frame = static_cast<KuImage*>(m_cache->Find(key, framedType));
        if (!frame) {
            std::unique_ptr<KuImage> copy(KuImage::Cut(*cell, 0, 0, cellWidth, height));
            if (!copy)
                return kKuResNoCell;
            {
                KuCanvas canvas(*copy, false);
                canvas.FillRect(0xFFFFFFFF, KuRect(0, 0, cellWidth, height));
                const KuRect inner(1, 1, cellWidth - 2, height - 2);
                canvas.DrawImageScaled(inner, *cell);
                canvas.DrawRectOutline(0xFF0000FF, inner, 1.0f);
            }
            if (copy->MakeBitmapHandle(0xFF0000FF, &handle) != 0)
                return kKuResNoCell;
            frame = copy.release();
            m_cache->Add(key, -1, frame, true, framedType);
        }
        *framed = frame->Handle();
        return kKuResOk;
    }

private:
    QString m_root;
    bool m_open = false;
    KuResCache* m_cache = nullptr;
    bool m_ownsCache = false;
};

KuResources::KuResources() = default;
KuResources::~KuResources() = default;

int32_t KuResources::Open(KuResCache** cache)
{
    return Open(nullptr, cache);
}

int32_t KuResources::Open(const char16_t* module, KuResCache** cache)
{
    m_impl.reset(new (std::nothrow) KuResourcesImpl);
    if (!m_impl)
        return kKuResNoMemory;
    return m_impl->Open(module, cache);
}

int32_t KuResources::Close()
{
    m_impl.reset();
    return kKuResOk;
}

int32_t KuResources::LoadString(uint32_t id, _KuString& text, bool removeMnemonics)
{
    if (!m_impl) {
        text.clear();
        return kKuResBadArgument;
    }
    const int32_t result = m_impl->LoadString(id, text);
    if (removeMnemonics)
        KuRemoveMnemonics(text);
    return result;
}

int32_t KuResources::GetImage(int32_t id, KuImage** image)
{
    if (!m_impl) {
        if (image)
            *image = nullptr;
        return kKuResBadArgument;
    }
    return m_impl->GetImage(id, image);
}

int32_t KuResources::GetImageSize(KuImage* image, int size[2])
{
    if (!image || !size)
        return kKuResBadArgument;
    size[0] = image->Width();
    size[1] = image->Height();
    return kKuResOk;
}

int32_t KuResources::GetCellBitmaps(KuImage* strip, int index, int count, const QImage** normal, const QImage** framed)
{
    if (!m_impl)
        return kKuResBadArgument;
    return m_impl->GetCellBitmaps(strip, index, count, normal, framed);
}
