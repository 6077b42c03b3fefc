// String and image resources of a resource module, with a cache so that a
// second request for a resource costs a lookup.
//
// Resources live in Qt's resource system: a module is a folder ":/<name>/"
// (no name: ":/KuFileIO/", the resources compiled into the library), its
// string table the file "strings.txt" ("<id><tab><text>" lines in UTF-8,
// read as blocks of 16 strings), its images the files "PNG/<id>",
// "JPG/<id>", "BITMAP/<id>" and "BINARY/<id>".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/_KuString.h"

class KuImage;
class QImage;

enum KuResCacheType : int32_t {
    kKuResBytes = 1,
    kKuResText = 2,
    kKuResImage = 3,
    kKuResBlock = 4,
    kKuResCell = 0x80000,
    kKuResFramedCell = 0xC0000,
};

// Results of the resource operations.
enum KuResourceResult : int32_t {
    kKuResOk = 0,
    kKuResNotFound = 6,
    kKuResNoMemory = 14,
    kKuResBadArgument = 87,
    kKuResNoModule = 126,
    kKuResNoCell = 1359,
    kKuResCannotLoad = 4324,
};

struct KuResCacheEntry
{
    int32_t size = 0;
    void* data = nullptr;
    int32_t type = 0;
    bool owned = false;
    int32_t uses = 0;
    uint64_t key = 0;
};

class KuResCache
{
public:
    virtual ~KuResCache();
    virtual void Clear();
    // Drops one use of the entries with the key; at 0 they go.
    virtual void Release(uint64_t key);
    virtual void Add(uint64_t key, int32_t size, void* data, bool owned, int32_t type);
    // Makes the cached object of the type from the source and adds it: bytes
    // (types below 0x10000), a terminated text (2), a decoded image from
    // encoded bytes (3), a block copy (4). Null on failure.
    virtual void* Store(uint64_t key, int32_t size, const void* source, int32_t type);
    KuResCacheEntry* FindByData(const void* data);
    // The data of the first entry with the key (and the type unless 0);
    // adds one use.
    void* Find(uint64_t key, int32_t type, int32_t* size = nullptr);
    std::size_t Places() const { return m_entries.size(); }

private:
    void Free(std::unique_ptr<KuResCacheEntry>& entry);
    std::vector<std::unique_ptr<KuResCacheEntry>> m_entries;
};

class KuResourcesImpl;

class KuResources
{
public:
    KuResources();
    ~KuResources();
    KuResources(const KuResources&) = delete;
    KuResources& operator=(const KuResources&) = delete;

    // cache: null, or pointing to null, for a cache of the object's own.
    int32_t Open(KuResCache** cache);
    int32_t Open(const char16_t* module, KuResCache** cache);
    int32_t Close();
    // With removeMnemonics every "&" goes ("&&" leaves one).
    int32_t LoadString(uint32_t id, _KuString& text, bool removeMnemonics);
    // The image stays owned by the cache.
    int32_t GetImage(int32_t id, KuImage** image);
    int32_t GetImageSize(KuImage* image, int size[2]);
    // The cell of a horizontal strip of equal cells (count 0: square cells)
    // as an opaque bitmap, and a framed variant when asked; both stay owned
    // by the cache.
    int32_t GetCellBitmaps(KuImage* strip, int index, int count, const QImage** normal, const QImage** framed);

private:
    std::unique_ptr<KuResourcesImpl> m_impl;
};

// Removes mnemonic markers: every "&", a doubled one leaving one.
void KuRemoveMnemonics(_KuString& text);
