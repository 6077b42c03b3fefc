#include "mxfwriter/XMLWriter.h"

#include <cstdio>

#include "core/util/Assert.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Next code point of UTF-8 at i; invalid sequences give U+FFFD and skip the
// lead byte with the continuation bytes after it (a bad lead byte alone).
uint32_t Decode(const std::string& s, size_t& i, bool* valid)
{
    const auto byte = [&](size_t k) { return uint8_t(s[k]); };
    const uint8_t lead = byte(i);
    size_t length = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        cp = lead & 0x07;
    } else {
        ++i;
        *valid = false;
        return kReplacement;
    }
    size_t k = 1;
    for (; k < length && i + k < s.size() && (byte(i + k) & 0xC0) == 0x80; ++k)
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    const bool complete = k == length;
    const bool overlong = (length == 2 && cp < 0x80) || (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    const bool outOfRange = cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF);
    i += k;
    if (!complete || overlong || outOfRange) {
        *valid = false;
        return kReplacement;
    }
    return cp;
}

void Encode(std::string& out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool AllowedInXml(uint32_t cp)
{
    if (cp < 0x20)
        return cp == 0x09 || cp == 0x0A || cp == 0x0D;
    if (cp >= 0x7F && cp <= 0x9F)
        return cp == 0x85;
    if (cp >= 0xD800 && cp <= 0xDFFF)
        return false;
    if (cp >= 0xFDD0 && cp <= 0xFDEF)
        return false;
    if ((cp & 0xFFFE) == 0xFFFE)
        return false;
    return true;
}

std::string Escape(const std::string& text, bool attribute)
{
    std::string out;
    out.reserve(text.size());
    bool valid = true;
    for (size_t i = 0; i < text.size();) {
        const uint32_t cp = Decode(text, i, &valid);
        switch (cp) {
        case 0x09: out += attribute ? "&#x9;" : "\t"; continue;
        case 0x0A: out += attribute ? "&#xA;" : "\n"; continue;
        case 0x0D: out += attribute ? "&#xD;" : "\r"; continue;
        case '"': out += "&quot;"; continue;
        case '&': out += "&amp;"; continue;
        case '\'': out += "&apos;"; continue;
        case '<': out += "&lt;"; continue;
        case '>': out += "&gt;"; continue;
        default: break;
        }
        if (AllowedInXml(cp)) {
            Encode(out, cp);
        } else {
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%X;", cp);
            out += reference;
        }
    }
    return out;
}

} // namespace

std::string EscapeXmlAttribute(const std::string& text) { return Escape(text, true); }
std::string EscapeXmlText(const std::string& text) { return Escape(text, false); }

bool IsValidUtf8(const std::string& text)
{
    bool valid = true;
    for (size_t i = 0; i < text.size() && valid;)
        Decode(text, i, &valid);
    return valid;
}

XMLWriter::XMLWriter(std::shared_ptr<std::ostream> output) : m_output(std::move(output)) {}

void XMLWriter::NewlineIndent()
{
    *m_output << '\n';
    for (int32_t i = 0; i < m_depth; ++i)
        *m_output << '\t';
}

void XMLWriter::startDocument()
{
    *m_output << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
    m_depth = 0;
    m_state = 1;
}

void XMLWriter::endDocument()
{
    if (m_state < 2)
        NewlineIndent();
}

void XMLWriter::startPrefixMapping(const std::string& prefix, const std::string& uri)
{
    if (prefix.empty())
        m_pendingNamespaces.insert({"", "xmlns", "xmlns", uri});
    else
        m_pendingNamespaces.insert({"http://www.w3.org/2000/xmlns/", prefix, "xmlns:" + prefix, uri});
}

void XMLWriter::startElement(const std::string&, const std::string&, const std::string& qName,
                             const zarkit::XMLAttributeList& attributes)
{
    if (m_state == 0)
        *m_output << '>';
    if (m_state < 2)
        NewlineIndent();
    *m_output << '<' << qName;
    const zarkit::XMLAttributeList* lists[] = {&m_pendingNamespaces, &attributes};
    for (const zarkit::XMLAttributeList* list : lists)
        for (size_t i = 0; i < list->size(); ++i)
            *m_output << ' ' << (*list)[i].qName << "=\"" << EscapeXmlAttribute((*list)[i].value) << '"';
    m_pendingNamespaces.clear();
    ++m_depth;
    m_state = 0;
}

void XMLWriter::endElement(const std::string&, const std::string&, const std::string& qName)
{
    util::Assert(m_depth != 0, "valid endElement");
    --m_depth;
    if (m_state == 0) {
        *m_output << "/>";
    } else {
        if (m_state < 2)
            NewlineIndent();
        *m_output << "</" << qName << '>';
    }
    m_state = 1;
}

void XMLWriter::characters(const std::string& text)
{
    if (m_state == 0)
        *m_output << '>';
    m_state = 2;
    *m_output << EscapeXmlText(text);
}

InvalidUTF8ItemFilter::InvalidUTF8ItemFilter(std::shared_ptr<zarkit::XMLContentHandler> next) : m_next(std::move(next))
{
}

void InvalidUTF8ItemFilter::startDocument()
{
    m_skipping = false;
    m_next->startDocument();
}

void InvalidUTF8ItemFilter::startElement(const std::string& uri, const std::string& localName,
                                         const std::string& qName, const zarkit::XMLAttributeList& attributes)
{
    if (uri == kNrtNamespace && localName == "Item") {
        const zarkit::XMLAttribute* value = attributes.findLocal("value");
        if (!IsValidUtf8(value ? value->value : std::string())) {
            if (m_errorHandler) {
                const zarkit::XMLAttribute* name = attributes.findLocal("name");
                m_errorHandler("item - " + (name ? name->value : std::string()) + " - has invalid UTF-8 characters");
            }
            m_skipping = true;
            return;
        }
    }
    m_next->startElement(uri, localName, qName, attributes);
}

void InvalidUTF8ItemFilter::endElement(const std::string& uri, const std::string& localName, const std::string& qName)
{
    if (!m_skipping) {
        m_next->endElement(uri, localName, qName);
        return;
    }
    util::Assert(uri == kNrtNamespace && localName == "Item", "is item");
    m_skipping = false;
}
