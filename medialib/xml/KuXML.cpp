#include "xml/KuXML.h"

#include <cstdio>
#include <fstream>
#include <locale>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/KuBase64.h"
#include "core/ReplaceFile.h"
#include "core/Utf8Text.h"
#include "fileio/KuResultCodes.h"
#include "platform/SessionLock.h"

const char* const kKuXmlLockName = "com.kuvo.VelmoraCL.KuXML";

// The document and the nodes taken out of it, freed together when the last
// wrapper goes.
struct KuXmlTree
{
    explicit KuXmlTree(xmlDocPtr d) : doc(d) {}
    ~KuXmlTree()
    {
        // Only nodes still out of any tree are freed on their own; a parked
        // node that was put back belongs to its new parent.
        std::vector<xmlNodePtr> loose;
        for (xmlNodePtr node : parked)
            if (!node->parent)
                loose.push_back(node);
        for (xmlNodePtr node : loose)
            xmlFreeNode(node);
        xmlFreeDoc(doc);
    }
    void Park(xmlNodePtr node) { parked.insert(node); }

    xmlDocPtr doc;
    std::set<xmlNodePtr> parked;
};

namespace {

std::atomic<int64_t> g_lockTimeoutMs{30000};

void InitLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

std::string Utf8(const char16_t* text)
{
    return text ? ToUtf8(std::u16string(text)) : std::string();
}

const xmlChar* X(const std::string& s)
{
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

_KuString Wide(const xmlChar* text)
{
    return text ? FromUtf8(reinterpret_cast<const char*>(text)) : _KuString();
}

_KuString ContentOf(xmlNodePtr node)
{
    xmlChar* content = xmlNodeGetContent(node);
    _KuString text = Wide(content);
    xmlFree(content);
    return text;
}

bool ValidName(const std::string& name)
{
    return !name.empty() && xmlValidateName(X(name), 0) == 0;
}

void IgnoreError(void*, xmlErrorPtr) {}

// The nodes that the path selects from node, in document order. E_FAIL for
// a path that does not compile or evaluate; a result that is no node set
// selects nothing.
HRESULT Select(xmlNodePtr node, const char16_t* xpath, std::vector<xmlNodePtr>& nodes)
{
    nodes.clear();
    xmlDocPtr doc = node->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(node) : node->doc;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context)
        return KU_E_OUTOFMEMORY;
    context->node = node;
    context->error = IgnoreError;
    const std::string path = Utf8(xpath);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(path), context);
    HRESULT hr = KU_S_OK;
    if (!result) {
        hr = KU_E_FAIL;
    } else {
        if (result->type == XPATH_NODESET && result->nodesetval)
            for (int i = 0; i < result->nodesetval->nodeNr; ++i)
                nodes.push_back(result->nodesetval->nodeTab[i]);
        xmlXPathFreeObject(result);
    }
    xmlXPathFreeContext(context);
    return hr;
}

// Node kinds that may stand below an element.
bool Attachable(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

// Links node in front of before (or last when before is null) without the
// text merging of the library's own insert calls, which would free node.
void Link(xmlNodePtr parent, xmlNodePtr node, xmlNodePtr before)
{
    xmlUnlinkNode(node);
    node->parent = parent;
    if (before) {
        node->next = before;
        node->prev = before->prev;
        if (before->prev)
            before->prev->next = node;
        else
            parent->children = node;
        before->prev = node;
    } else {
        node->prev = parent->last;
        node->next = nullptr;
        if (parent->last)
            parent->last->next = node;
        else
            parent->children = node;
        parent->last = node;
    }
}

// Takes the node out of the tree and keeps it until the tree goes.
void Detach(KuXmlTree& tree, xmlNodePtr node)
{
    xmlUnlinkNode(node);
    tree.Park(node);
}

void DetachChildren(KuXmlTree& tree, xmlNodePtr node)
{
    while (xmlNodePtr child = node->last)
        Detach(tree, child);
}

HRESULT ReplaceText(KuXmlTree& tree, xmlNodePtr node, const char16_t* text)
{
    DetachChildren(tree, node);
    const std::string value = Utf8(text);
    if (value.empty())
        return KU_S_OK;
    xmlNodePtr child = xmlNewDocText(node->doc, X(value));
    if (!child)
        return KU_E_OUTOFMEMORY;
    Link(node, child, nullptr);
    return KU_S_OK;
}

template <typename T>
struct Parsed
{
    using type = T;
};
template <>
struct Parsed<KuLong>
{
    using type = int32_t;
};
template <>
struct Parsed<KuULong>
{
    using type = uint32_t;
};
template <>
struct Parsed<bool>
{
    using type = long long;
};

// Extraction in the classic locale; 0 when the text does not begin with a
// number of the type.
template <typename T>
T ParseValue(const _KuString& text)
{
    std::istringstream in(ToUtf8(text));
    in.imbue(std::locale::classic());
    typename Parsed<T>::type value{};
    if (!(in >> value))
        value = {};
    if constexpr (std::is_same<T, bool>::value)
        return value != 0;
    else
        return static_cast<T>(value);
}

template <typename T>
std::string FormatValue(T value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    if constexpr (std::is_same<T, bool>::value) {
        out << (value ? -1 : 0);
    } else if constexpr (std::is_same<T, KuLong>::value) {
        out << static_cast<int32_t>(value);
    } else if constexpr (std::is_same<T, KuULong>::value) {
        out << static_cast<uint32_t>(value);
    } else if constexpr (std::is_floating_point<T>::value) {
        // Enough digits to read back the same value.
        out.precision(std::numeric_limits<T>::max_digits10);
        out << value;
    } else {
        out << value;
    }
    return out.str();
}

HRESULT ReadFileCapped(const std::string& path, std::string& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return KU_S_FALSE;
    struct stat info;
    HRESULT hr = KU_S_OK;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > kKuXmlMaxFileBytes) {
        hr = KU_S_FALSE;
    } else {
        bytes.resize(size_t(info.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, &bytes[got], bytes.size() - got);
            if (n <= 0)
                break;
            got += size_t(n);
        }
        if (got != bytes.size())
            hr = KU_S_FALSE;
    }
    ::close(fd);
    return hr;
}

class LockGuard
{
public:
    LockGuard()
    {
        const auto timeout = std::chrono::milliseconds(g_lockTimeoutMs.load());
        m_result = m_lock.acquire(kKuXmlLockName, timeout);
    }
    // A lock file that cannot be made does not stop the work (as a mutex
    // that could not be created would not); a holder past the deadline does.
    bool TimedOut() const { return m_result == platform::SessionLock::Result::TimedOut; }

private:
    platform::SessionLock m_lock;
    platform::SessionLock::Result m_result;
};

} // namespace

// ---- nodes

KuXMLNode::KuXMLNode(std::shared_ptr<KuXmlTree> tree, _xmlNode* node) : m_tree(std::move(tree)), m_node(node) {}

KuXMLNode::~KuXMLNode() = default;

uint32_t KuXMLNode::AddRef()
{
    return ++m_refs;
}

uint32_t KuXMLNode::Release()
{
    const uint32_t count = --m_refs;
    if (count == 0)
        delete this;
    return count;
}

template <typename W>
W* KuXMLNode::Wrap(const std::shared_ptr<KuXmlTree>& tree, _xmlNode* node)
{
    W* wrapper = new (std::nothrow) W(tree, node);
    if (wrapper)
        wrapper->AddRef();
    return wrapper;
}

HRESULT KuXMLNode::SelectSingleNode(const char16_t* xpath, KuXMLElement** out)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!xpath || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    std::vector<xmlNodePtr> nodes;
    const HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    if (nodes.empty())
        return KU_S_FALSE;
    *out = Wrap<KuXMLElement>(m_tree, nodes.front());
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

// ---- elements

HRESULT KuXMLElement::GetName(_KuString& name) const
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    switch (m_node->type) {
    case XML_DOCUMENT_NODE:
        name = u"#document";
        break;
    case XML_TEXT_NODE:
        name = u"#text";
        break;
    case XML_COMMENT_NODE:
        name = u"#comment";
        break;
    case XML_CDATA_SECTION_NODE:
        name = u"#cdata-section";
        break;
    default: {
        _KuString full;
        if (m_node->ns && m_node->ns->prefix)
            full = Wide(m_node->ns->prefix) + u":";
        name = full + Wide(m_node->name);
    }
    }
    return KU_S_OK;
}

HRESULT KuXMLElement::GetText(_KuString& text) const
{
    text.clear();
    if (!m_node)
        return KU_E_UNEXPECTED;
    text = ContentOf(m_node);
    return KU_S_OK;
}

HRESULT KuXMLElement::SetText(const char16_t* text)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    return ReplaceText(*m_tree, m_node, text);
}

template <typename T>
HRESULT KuXMLElement::GetValue(T& value) const
{
    _KuString text;
    const HRESULT hr = GetText(text);
    value = hr == KU_S_OK ? ParseValue<T>(text) : T{};
    return hr;
}

template <typename T>
HRESULT KuXMLElement::SetValue(T value)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    const std::string text = FormatValue(value);
    return ReplaceText(*m_tree, m_node, FromUtf8(text).c_str());
}

HRESULT KuXMLElement::GetAttribute(const char16_t* name, _KuString& value) const
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!name)
        return KU_E_INVALIDARG;
    if (m_node->type != XML_ELEMENT_NODE)
        return KU_E_NOINTERFACE;
    xmlChar* text = xmlGetNoNsProp(m_node, X(Utf8(name)));
    if (!text)
        return KU_S_FALSE;
    value = Wide(text);
    xmlFree(text);
    return KU_S_OK;
}

template <typename T>
HRESULT KuXMLElement::GetAttribute(const char16_t* name, T& value) const
{
    _KuString text;
    const HRESULT hr = GetAttribute(name, text);
    if (hr == KU_S_OK)
        value = ParseValue<T>(text);
    return hr;
}

HRESULT KuXMLElement::SetAttribute(const char16_t* name, const char16_t* value)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!name)
        return KU_E_INVALIDARG;
    if (m_node->type != XML_ELEMENT_NODE)
        return KU_E_NOINTERFACE;
    const std::string key = Utf8(name);
    if (!ValidName(key))
        return KU_E_FAIL;
    // An attribute being replaced keeps its node; only its text changes.
    if (xmlAttrPtr existing = xmlHasNsProp(m_node, X(key), nullptr))
        if (existing->type == XML_ATTRIBUTE_NODE)
            return ReplaceText(*m_tree, reinterpret_cast<xmlNodePtr>(existing), value);
    return xmlNewProp(m_node, X(key), X(Utf8(value))) ? KU_S_OK : KU_E_OUTOFMEMORY;
}

template <typename T>
HRESULT KuXMLElement::SetAttribute(const char16_t* name, T value)
{
    const _KuString text = FromUtf8(FormatValue(value));
    return SetAttribute(name, text.c_str());
}

HRESULT KuXMLElement::GetAttributeNode(const char16_t* name, KuXMLNode** out)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!name || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    xmlNodePtr attribute = nullptr;
    if (m_node->type == XML_ELEMENT_NODE)
        attribute = reinterpret_cast<xmlNodePtr>(xmlHasNsProp(m_node, X(Utf8(name)), nullptr));
    if (attribute && attribute->type != XML_ATTRIBUTE_NODE)
        attribute = nullptr; // a declared default, not a node of the tree
    *out = Wrap<KuXMLElement>(m_tree, attribute);
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

HRESULT KuXMLElement::SelectNodes(const char16_t* xpath, KuXMLNodeList** out)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!xpath || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    std::vector<xmlNodePtr> nodes;
    const HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    if (nodes.empty())
        return KU_S_FALSE;
    *out = new (std::nothrow) KuXMLNodeList(m_tree, std::move(nodes));
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

HRESULT KuXMLElement::CreateChild(const char16_t* name, _xmlNode** created)
{
    *created = nullptr;
    const std::string tag = Utf8(name);
    if (!ValidName(tag))
        return KU_E_FAIL;
    xmlNodePtr element = xmlNewDocNode(m_node->doc, nullptr, X(tag), nullptr);
    if (!element)
        return KU_E_OUTOFMEMORY;
    Link(m_node, element, nullptr);
    *created = element;
    return KU_S_OK;
}

HRESULT KuXMLElement::GetChildText(const char16_t* xpath, _KuString& text)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!xpath)
        return KU_E_INVALIDARG;
    std::vector<xmlNodePtr> nodes;
    const HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    if (nodes.empty())
        return KU_S_FALSE;
    text = ContentOf(nodes.front());
    return KU_S_OK;
}

HRESULT KuXMLElement::SetChildText(const char16_t* xpath, const char16_t* text)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!xpath || !text)
        return KU_E_INVALIDARG;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    xmlNodePtr target = nodes.empty() ? nullptr : nodes.front();
    if (!target) {
        hr = CreateChild(xpath, &target);
        if (hr != KU_S_OK)
            return hr;
    }
    return ReplaceText(*m_tree, target, text);
}

HRESULT KuXMLElement::GetChildTexts(const char16_t* xpath, char16_t* buffer, uint32_t* length)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!xpath || !length || (buffer && *length == 0))
        return KU_E_INVALIDARG;
    std::vector<xmlNodePtr> nodes;
    const HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    if (nodes.empty())
        return KU_S_FALSE;
    // One unit of room stays for the 0 that ends the list.
    int64_t room = *length ? int64_t(*length) - 1 : 0x7FFFFFFE;
    uint32_t at = 0;
    bool cut = false;
    for (xmlNodePtr node : nodes) {
        const _KuString text = ContentOf(node);
        const int64_t n = int64_t(text.size()) + 1;
        if (buffer) {
            const int64_t take = std::min(n, room);
            if (take > 0) {
                std::copy(text.begin(), text.begin() + (take - 1), buffer + at);
                buffer[at + take - 1] = 0;
            }
            at += uint32_t(std::max<int64_t>(take, 0));
            cut = room < n;
        } else {
            at += uint32_t(n);
        }
        room -= n;
        if (room <= 1)
            break;
    }
    if (buffer)
        buffer[at] = 0;
    *length = at + 1;
    return cut ? KU_E_BUFFER_TOO_SMALL : KU_S_OK;
}

HRESULT KuXMLElement::SetChildTexts(const char16_t* name, const char16_t* texts)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!name || !texts)
        return KU_E_INVALIDARG;
    std::vector<xmlNodePtr> nodes;
    Select(m_node, name, nodes);
    for (xmlNodePtr node : nodes)
        if (node->parent == m_node)
            Detach(*m_tree, node);
    // The first text always, then each up to the empty one ending the list.
    const char16_t* text = texts;
    do {
        xmlNodePtr element;
        if (CreateChild(name, &element) != KU_S_OK)
            break;
        ReplaceText(*m_tree, element, text);
        text += std::char_traits<char16_t>::length(text) + 1;
    } while (*text);
    return KU_S_OK;
}

HRESULT KuXMLElement::GetChildBinary(const char16_t* xpath, uint8_t* buffer, uint32_t* length)
{
    if (!m_node || !xpath || !length || (buffer && *length == 0))
        return KU_E_UNEXPECTED;
    std::vector<xmlNodePtr> nodes;
    const HRESULT hr = Select(m_node, xpath, nodes);
    if (hr != KU_S_OK)
        return hr;
    if (nodes.empty())
        return KU_S_FALSE;
    const _KuString text = ContentOf(nodes.front());
    const uint32_t n = uint32_t(text.size());
    const uint32_t m = KuBase64DecodeGetRequiredLength(n);
    if (!buffer) {
        *length = m;
        return KU_S_OK;
    }
    if (n <= 1)
        return KU_S_FALSE;
    std::vector<uint8_t> scratch;
    try {
        scratch.resize(m);
    } catch (const std::bad_alloc&) {
        return KU_E_OUTOFMEMORY;
    }
    uint32_t decoded = m;
    const HRESULT decodedResult = KuBase64Decode(text.data(), n, scratch.data(), &decoded);
    if (decodedResult != KU_S_OK)
        return decodedResult;
    const uint32_t given = *length;
    const uint32_t copied = std::min(decoded, given);
    std::copy(scratch.begin(), scratch.begin() + copied, buffer);
    *length = copied;
    return given < decoded ? KU_S_FALSE : KU_S_OK;
}

HRESULT KuXMLElement::SetChildBinary(const char16_t* name, const uint8_t* data, uint32_t size)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!name || !data || size == 0)
        return KU_E_INVALIDARG;
    std::vector<xmlNodePtr> nodes;
    HRESULT hr = Select(m_node, name, nodes);
    if (hr != KU_S_OK)
        return hr;
    xmlNodePtr target = nodes.empty() ? nullptr : nodes.front();
    xmlNodePtr created = nullptr;
    if (!target) {
        hr = CreateChild(name, &created);
        if (hr != KU_S_OK)
            return hr;
        target = created;
    }
    uint32_t length = KuBase64EncodeGetRequiredLength(size, 0);
    _KuString text(length, u'\0');
    hr = KuBase64Encode(data, size, &text[0], &length, 0);
    if (hr == KU_S_OK) {
        text.resize(length);
        hr = ReplaceText(*m_tree, target, text.c_str());
    }
    if (hr != KU_S_OK && created)
        Detach(*m_tree, created);
    return hr;
}

HRESULT KuXMLElement::InsertChild(KuXMLElement* child, KuXMLElement* before, KuXMLElement** out)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!child || !out)
        return KU_E_INVALIDARG;
    if (!child->m_node || (before && !before->m_node))
        return KU_E_NOINTERFACE;
    *out = nullptr;
    xmlNodePtr node = child->m_node;
    xmlNodePtr ref = before ? before->m_node : nullptr;
    // One tree only; no node below itself; only the kinds an element holds.
    if (child->m_tree != m_tree || !Attachable(node) || m_node->type != XML_ELEMENT_NODE)
        return KU_E_FAIL;
    if (ref && ref->parent != m_node)
        return KU_E_INVALIDARG;
    for (xmlNodePtr up = m_node; up; up = up->parent)
        if (up == node)
            return KU_E_FAIL;
    if (ref != node) // in front of itself: already there
        Link(m_node, node, ref);
    *out = Wrap<KuXMLElement>(m_tree, node);
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

HRESULT KuXMLElement::AppendChild(KuXMLElement* child, KuXMLElement** out)
{
    return InsertChild(child, nullptr, out);
}

HRESULT KuXMLElement::RemoveChild(KuXMLElement* child)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!child || !child->m_node)
        return KU_E_INVALIDARG;
    if (child->m_node->parent != m_node || child->m_node->type == XML_ATTRIBUTE_NODE)
        return KU_E_INVALIDARG;
    Detach(*m_tree, child->m_node);
    return KU_S_OK;
}

HRESULT KuXMLElement::RemoveAllChildren()
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    DetachChildren(*m_tree, m_node);
    return KU_S_OK;
}

// ---- documents

void KuXMLDocument::SetLockTimeout(std::chrono::milliseconds timeout)
{
    g_lockTimeoutMs = timeout.count();
}

void KuXMLDocument::Take(std::shared_ptr<KuXmlTree> tree)
{
    m_tree = std::move(tree);
    m_node = m_tree ? reinterpret_cast<xmlNodePtr>(m_tree->doc) : nullptr;
}

HRESULT KuXMLDocument::InitNew(const char16_t* rootName)
{
    InitLibrary();
    const std::string name = Utf8(rootName);
    if (!ValidName(name))
        return KU_E_FAIL;
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (!doc)
        return KU_E_OUTOFMEMORY;
    auto tree = std::make_shared<KuXmlTree>(doc);
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, X(name), nullptr);
    if (!root)
        return KU_E_OUTOFMEMORY;
    xmlDocSetRootElement(doc, root);
    Take(std::move(tree));
    return KU_S_OK;
}

HRESULT KuXMLDocument::CreateNew(const char16_t* rootName, KuXMLDocument** out)
{
    if (!rootName || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    KuXMLDocument* document = new (std::nothrow) KuXMLDocument();
    if (!document)
        return KU_E_OUTOFMEMORY;
    document->AddRef();
    const HRESULT hr = document->InitNew(rootName);
    if (hr != KU_S_OK) {
        document->Release();
        return hr;
    }
    *out = document;
    return KU_S_OK;
}

HRESULT KuXMLDocument::Open(const char16_t* path, KuXMLDocument** out)
{
    if (!path || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    KuXMLDocument* document = new (std::nothrow) KuXMLDocument();
    if (!document)
        return KU_E_OUTOFMEMORY;
    document->AddRef();
    const HRESULT hr = document->LoadFile(path);
    if (hr != KU_S_OK) {
        document->Release();
        return hr;
    }
    *out = document;
    return KU_S_OK;
}

HRESULT KuXMLDocument::LoadFile(const char16_t* path)
{
    InitLibrary();
    LockGuard lock;
    if (lock.TimedOut())
        return KU_E_XML_LOCK_TIMEOUT;
    if (!path)
        return KU_E_INVALIDARG;
    const std::string file = Utf8(path);
    std::string bytes;
    HRESULT hr = ReadFileCapped(file, bytes);
    xmlDocPtr doc = nullptr;
    if (hr == KU_S_OK) {
        // No network, no entity substitution, no external subset; blanks
        // between elements are dropped. The parser's own depth limit holds.
        const int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
        doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr, options);
        // A document type declaration could define entities whose reading
        // expands without bound; the library's documents have none.
        if (doc && (doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc))) {
            xmlFreeDoc(doc);
            doc = nullptr;
        }
        if (!doc)
            hr = KU_S_FALSE;
    }
    if (hr != KU_S_OK) {
        Take(nullptr);
        return hr;
    }
    Take(std::make_shared<KuXmlTree>(doc));
    m_path = path;
    return KU_S_OK;
}

HRESULT KuXMLDocument::Save(const char16_t* path)
{
    LockGuard lock;
    if (lock.TimedOut())
        return KU_E_XML_LOCK_TIMEOUT;
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (path)
        m_path = path;
    xmlDocPtr doc = m_tree->doc;
    doc->standalone = 1;
    // Indented output needs element-only content: blank text left between
    // elements (by changes after a load) would stop the indenting there.
    xmlChar* data = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(doc, &data, &size, "UTF-8", 1);
    if (!data)
        return KU_E_OUTOFMEMORY;
    const HRESULT hr = ReplaceFileContents(ToUtf8(m_path), data, size_t(size));
    xmlFree(data);
    return hr;
}

KuXMLElement* KuXMLDocument::GetDocumentElement()
{
    if (!m_node)
        return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(m_tree->doc);
    return root ? Wrap<KuXMLElement>(m_tree, root) : nullptr;
}

HRESULT KuXMLDocument::SelectSingleNode(const char16_t* xpath, KuXMLElement** out)
{
    return KuXMLNode::SelectSingleNode(xpath, out);
}

HRESULT KuXMLDocument::CreateChildElement(KuXMLElement* parent, const char16_t* name, KuXMLElement** out)
{
    if (!m_node)
        return KU_E_UNEXPECTED;
    if (!parent || !name || !out)
        return KU_E_INVALIDARG;
    *out = nullptr;
    if (!parent->m_node)
        return KU_E_NOINTERFACE;
    if (parent->m_tree != m_tree || parent->m_node->type != XML_ELEMENT_NODE)
        return KU_E_FAIL;
    xmlNodePtr element;
    const HRESULT hr = parent->CreateChild(name, &element);
    if (hr != KU_S_OK)
        return hr;
    *out = Wrap<KuXMLElement>(m_tree, element);
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

// ---- node lists

KuXMLNodeList::KuXMLNodeList(std::shared_ptr<KuXmlTree> tree, std::vector<_xmlNode*> nodes)
    : m_tree(std::move(tree)), m_nodes(std::move(nodes))
{
}

uint32_t KuXMLNodeList::AddRef()
{
    return ++m_refs;
}

uint32_t KuXMLNodeList::Release()
{
    const uint32_t count = --m_refs;
    if (count == 0)
        delete this;
    return count;
}

int32_t KuXMLNodeList::GetLength() const
{
    return m_tree ? int32_t(m_nodes.size()) : -1;
}

HRESULT KuXMLNodeList::GetItem(int32_t index, KuXMLElement** out)
{
    if (!m_tree)
        return KU_E_UNEXPECTED;
    if (!out)
        return KU_E_INVALIDARG;
    if (index < 0 || index >= GetLength())
        return KU_S_FALSE;
    *out = KuXMLNode::Wrap<KuXMLElement>(m_tree, m_nodes[size_t(index)]);
    return *out ? KU_S_OK : KU_E_OUTOFMEMORY;
}

// The typed forms the library uses.
#define KU_XML_TYPED(T)                                                                                                \
    template HRESULT KuXMLElement::GetValue<T>(T&) const;                                                              \
    template HRESULT KuXMLElement::SetValue<T>(T);                                                                     \
    template HRESULT KuXMLElement::GetAttribute<T>(const char16_t*, T&) const;                                         \
    template HRESULT KuXMLElement::SetAttribute<T>(const char16_t*, T);
KU_XML_TYPED(int)
KU_XML_TYPED(unsigned int)
KU_XML_TYPED(KuLong)
KU_XML_TYPED(KuULong)
KU_XML_TYPED(int64_t)
KU_XML_TYPED(uint64_t)
KU_XML_TYPED(float)
KU_XML_TYPED(double)
KU_XML_TYPED(bool)
#undef KU_XML_TYPED
