// UTF-8 XML text of the NRT clip metadata from the kit's XML events: one
// element per line, indented by TABs, empty elements closed with "/>", text
// escaped; and a filter that drops NRT items whose value is not UTF-8.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "ZarkitXml.h"

class XMLWriter : public zarkit::XMLContentHandler
{
public:
    explicit XMLWriter(std::shared_ptr<std::ostream> output);

    void startDocument() override;
    void endDocument() override;
    void startPrefixMapping(const std::string& prefix, const std::string& uri) override;
    void endPrefixMapping(const std::string&) override {}
    void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                      const zarkit::XMLAttributeList& attributes) override;
    // Throws util::assertion_failure ("valid endElement") at depth 0.
    void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
    void characters(const std::string& text) override;
    void ignorableWhitespace(const std::string& text) override { characters(text); }
    void processingInstruction(const std::string&, const std::string&) override {}
    void skippedEntity(const std::string&) override {}

private:
    void NewlineIndent();

    std::shared_ptr<std::ostream> m_output;
    int32_t m_depth = 0;
    int32_t m_state = 1; // 0 start tag open, 1 tag or declaration, 2 text
    zarkit::XMLAttributeList m_pendingNamespaces;
};

// Escaping of UTF-8 input; invalid sequences become U+FFFD.
std::string EscapeXmlAttribute(const std::string& text);
std::string EscapeXmlText(const std::string& text);
bool IsValidUtf8(const std::string& text);

constexpr const char* kNrtNamespace = "urn:schemas-tessaraMedia:nonRealTimeMeta";

class InvalidUTF8ItemFilter : public zarkit::XMLContentHandler
{
public:
    // Told of each dropped item: "item - <name> - has invalid UTF-8 characters".
    using ErrorHandler = std::function<void(const std::string&)>;

    explicit InvalidUTF8ItemFilter(std::shared_ptr<zarkit::XMLContentHandler> next);
    virtual void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    void startDocument() override;
    void endDocument() override { m_next->endDocument(); }
    void startPrefixMapping(const std::string& prefix, const std::string& uri) override
    {
        m_next->startPrefixMapping(prefix, uri);
    }
    void endPrefixMapping(const std::string& prefix) override { m_next->endPrefixMapping(prefix); }
    void startElement(const std::string& uri, const std::string& localName, const std::string& qName,
                      const zarkit::XMLAttributeList& attributes) override;
    void endElement(const std::string& uri, const std::string& localName, const std::string& qName) override;
    void characters(const std::string& text) override
    {
        if (!m_skipping)
            m_next->characters(text);
    }
    void ignorableWhitespace(const std::string& text) override
    {
        if (!m_skipping)
            m_next->ignorableWhitespace(text);
    }
    void processingInstruction(const std::string& target, const std::string& data) override
    {
        if (!m_skipping)
            m_next->processingInstruction(target, data);
    }
    void skippedEntity(const std::string& name) override
    {
        if (!m_skipping)
            m_next->skippedEntity(name);
    }

private:
    std::shared_ptr<zarkit::XMLContentHandler> m_next;
    ErrorHandler m_errorHandler;
    bool m_skipping = false;
};
