// The kit's XML event interface: the non-real-time metadata coder reports a
// document as events to a content handler; strings are UTF-8 bytes.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zarkit {

struct XMLAttribute {
    std::string uri, localName, qName, value;
};

// Attributes in insertion order; a second record of the same qualified
// name, or of the same namespace and local name, is refused.
class XMLAttributeList {
public:
    bool insert(const XMLAttribute &a)
    {
        for (const XMLAttribute &o : m_items)
            if (o.qName == a.qName || (o.uri == a.uri && o.localName == a.localName))
                return false;
        m_items.push_back(a);
        return true;
    }
    size_t size() const { return m_items.size(); }
    const XMLAttribute &operator[](size_t i) const { return m_items[i]; }
    const XMLAttribute *findLocal(const std::string &localName) const
    {
        for (const XMLAttribute &o : m_items)
            if (o.localName == localName)
                return &o;
        return nullptr;
    }
    void clear() { m_items.clear(); }

private:
    std::vector<XMLAttribute> m_items;
};

class XMLContentHandler {
public:
    virtual ~XMLContentHandler() = default;
    virtual void startDocument() = 0;
    virtual void endDocument() = 0;
    virtual void startPrefixMapping(const std::string &prefix, const std::string &uri) = 0;
    virtual void endPrefixMapping(const std::string &prefix) = 0;
    virtual void startElement(const std::string &uri, const std::string &localName, const std::string &qName,
                              const XMLAttributeList &attributes) = 0;
    virtual void endElement(const std::string &uri, const std::string &localName, const std::string &qName) = 0;
    virtual void characters(const std::string &text) = 0;
    virtual void ignorableWhitespace(const std::string &text) = 0;
    virtual void processingInstruction(const std::string &target, const std::string &data) = 0;
    virtual void skippedEntity(const std::string &name) = 0;
};

} // namespace zarkit
