// The library's XML documents: reference-counted wrappers over a document
// tree, with operations that return result codes. Wrappers are handed out
// with a count of 1 and ended with Release. The tree lives while any wrapper
// of it does, so an element stays usable after its document wrapper goes;
// nodes taken out of the tree are kept until the tree goes, so a wrapper
// never points at freed memory.
//
// Loads and saves of every process of the session are serialised by one
// named lock. A load refuses files above a size cap, with a document type
// declaration, or nested too deep, and never reaches the network; a save
// writes a temporary file beside the target and renames it over, so a failed
// save leaves the old file.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuProperty.h"
#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

struct _xmlNode;
struct KuXmlTree;
class KuXMLElement;
class KuXMLNodeList;

// The lock of loads and saves was held by another past the deadline.
constexpr HRESULT KU_E_XML_LOCK_TIMEOUT = static_cast<HRESULT>(0x80070102);
constexpr HRESULT KU_E_NOINTERFACE = static_cast<HRESULT>(0x80004002);

// The name of the session-wide lock of loads and saves.
extern const char* const kKuXmlLockName;
// Largest file a load reads.
constexpr uint64_t kKuXmlMaxFileBytes = 256u << 20;

class KuXMLNode
{
public:
    KuXMLNode(const KuXMLNode&) = delete;
    KuXMLNode& operator=(const KuXMLNode&) = delete;

    uint32_t AddRef();
    uint32_t Release();

    bool HasNode() const { return m_node != nullptr; }
    // S_FALSE when the path selects nothing.
    HRESULT SelectSingleNode(const char16_t* xpath, KuXMLElement** out);

protected:
    KuXMLNode(std::shared_ptr<KuXmlTree> tree, _xmlNode* node);
    virtual ~KuXMLNode();

    template <typename W>
    static W* Wrap(const std::shared_ptr<KuXmlTree>& tree, _xmlNode* node);

    std::atomic<uint32_t> m_refs{0};
    std::shared_ptr<KuXmlTree> m_tree;
    _xmlNode* m_node = nullptr;

    friend class KuXMLDocument;
    friend class KuXMLElement;
    friend class KuXMLNodeList;
};

class KuXMLElement : public KuXMLNode
{
public:
    HRESULT GetName(_KuString& name) const;
    // The text of the node and its descendants; cleared on failure.
    HRESULT GetText(_KuString& text) const;
    // Replaces the node's content by the text (null: empty).
    HRESULT SetText(const char16_t* text);

    // Typed values: int, unsigned int, KuLong, KuULong, int64_t, uint64_t,
    // float, double, bool. Reading parses the text in the classic locale
    // and stores 0 when it does not begin with a number; a boolean is read
    // from an integer (0 false, else true) and written as -1 or 0.
    template <typename T>
    HRESULT GetValue(T& value) const;
    template <typename T>
    HRESULT SetValue(T value);

    // S_FALSE for a missing attribute, leaving value as it was.
    HRESULT GetAttribute(const char16_t* name, _KuString& value) const;
    template <typename T>
    HRESULT GetAttribute(const char16_t* name, T& value) const;
    HRESULT SetAttribute(const char16_t* name, const char16_t* value);
    template <typename T>
    HRESULT SetAttribute(const char16_t* name, T value);
    // A missing attribute gives S_OK and a wrapper without node.
    HRESULT GetAttributeNode(const char16_t* name, KuXMLNode** out);

    // S_FALSE and a null list when nothing matches.
    HRESULT SelectNodes(const char16_t* xpath, KuXMLNodeList** out);

    HRESULT GetChildText(const char16_t* xpath, _KuString& text);
    // Creates a child named by the path when the path selects nothing.
    HRESULT SetChildText(const char16_t* xpath, const char16_t* text);
    // Texts in multi-string form: each text ends with a 0, the list with one
    // more. Without buffer and with *length 0, *length receives the room
    // the whole list needs.
    HRESULT GetChildTexts(const char16_t* xpath, char16_t* buffer, uint32_t* length);
    HRESULT SetChildTexts(const char16_t* name, const char16_t* texts);
    // Binary blocks as base64 text with line breaks.
    HRESULT GetChildBinary(const char16_t* xpath, uint8_t* buffer, uint32_t* length);
    HRESULT SetChildBinary(const char16_t* name, const uint8_t* data, uint32_t size);

    // Moves child (which may have a parent) to the end of this element's
    // children, or in front of before.
    HRESULT AppendChild(KuXMLElement* child, KuXMLElement** out);
    HRESULT InsertChild(KuXMLElement* child, KuXMLElement* before, KuXMLElement** out);
    HRESULT RemoveChild(KuXMLElement* child);
    HRESULT RemoveAllChildren();

protected:
    using KuXMLNode::KuXMLNode;
    friend class KuXMLNode;
    friend class KuXMLDocument;

private:
    HRESULT CreateChild(const char16_t* name, _xmlNode** created);
};

class KuXMLDocument : public KuXMLNode
{
public:
    // A new document with a root element of that name.
    static HRESULT CreateNew(const char16_t* rootName, KuXMLDocument** out);
    // S_FALSE (and no document) for a file that cannot be read, is not
    // well-formed XML or is refused.
    static HRESULT Open(const char16_t* path, KuXMLDocument** out);

    HRESULT LoadFile(const char16_t* path);
    // A given path replaces the stored one first, whatever the outcome.
    HRESULT Save(const char16_t* path);
    const _KuString& Path() const { return m_path; }

    KuXMLElement* GetDocumentElement();
    HRESULT SelectSingleNode(const char16_t* xpath, KuXMLElement** out);
    HRESULT CreateChildElement(KuXMLElement* parent, const char16_t* name, KuXMLElement** out);

    // How long a load or save waits for the session-wide lock.
    static void SetLockTimeout(std::chrono::milliseconds timeout);

private:
    KuXMLDocument() : KuXMLNode(nullptr, nullptr) {}
    HRESULT InitNew(const char16_t* rootName);
    void Take(std::shared_ptr<KuXmlTree> tree);

    _KuString m_path;
};

class KuXMLNodeList
{
public:
    KuXMLNodeList(const KuXMLNodeList&) = delete;
    KuXMLNodeList& operator=(const KuXMLNodeList&) = delete;

    uint32_t AddRef();
    uint32_t Release();
    int32_t GetLength() const;
    // S_FALSE for an index outside the list, leaving *out as it was.
    HRESULT GetItem(int32_t index, KuXMLElement** out);

private:
    KuXMLNodeList(std::shared_ptr<KuXmlTree> tree, std::vector<_xmlNode*> nodes);
    ~KuXMLNodeList() = default;

    std::atomic<uint32_t> m_refs{1};
    std::shared_ptr<KuXmlTree> m_tree;
    std::vector<_xmlNode*> m_nodes;

    friend class KuXMLElement;
};

// Holds one wrapper reference and releases it.
template <typename T>
class KuXmlRef
{
public:
    KuXmlRef() = default;
    explicit KuXmlRef(T* p) : m_p(p) {}
    KuXmlRef(const KuXmlRef&) = delete;
    KuXmlRef& operator=(const KuXmlRef&) = delete;
    KuXmlRef(KuXmlRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    ~KuXmlRef() { reset(); }
    void reset(T* p = nullptr)
    {
        if (m_p)
            m_p->Release();
        m_p = p;
    }
    T** out()
    {
        reset();
        return &m_p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
