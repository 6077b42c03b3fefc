// The text document of a sequence of property maps: an XML text of the
// library's own dialect, in which each value is an element named after its
// kind ("int", "string", "propertymap", ...) with the key in a "name"
// attribute. One "item" per map below "file"; lines end with LF and are
// indented with spaces. Written by a streaming writer; read back by the
// forgiving reader below, which reads exactly what the writer produces.
// A double2 value has no element of its own and is written as a nested map
// of "x" and "y"; its readers accept either form.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "params/ParamTypes.h"
#include "serial/DataNode.h"
#include "serial/KuPropertyMap.h"

void WritePropertyMapDocument(std::ostream& out, const std::vector<KuPropertyMap>& maps);
// The entries of one map at an indentation of indent spaces.
void WritePropertyMapEntries(std::ostream& out, const KuPropertyMap& map, int indent);

// UTF-8 with the five XML special characters as entities; text after an
// embedded NUL is cut off.
std::string EscapeXmlText(const _KuString& text);
// UTF-8 (else ISO 8859-1) with those five entities decoded in one pass.
_KuString UnescapeXmlText(const std::string& bytes);

// Numbers as the documents hold them: general notation with 17 (double) or
// 8 (float) significant digits, exponents of three digits, "." always.
std::string FormatDocumentDouble(double value);
std::string FormatDocumentFloat(float value);

// Deepest element nesting the reader accepts; the writer's documents nest
// two levels per nested map.
constexpr int kMaxDocumentDepth = 256;

// The element tree of a document text. Null when elements nest deeper than
// kMaxDocumentDepth.
std::shared_ptr<DataNode> ParseDataNodeTree(const std::string& text);

// The maps of a document in document order. KU_E_FAIL (and no maps) for a
// text nested too deep; any other text reads by the reader's forgiving
// rules and succeeds.
HRESULT ReadPropertyMapDocument(const std::string& text, std::vector<KuPropertyMap>& maps);
std::vector<KuPropertyMap> ReadPropertyMapDocument(const std::string& text);
// Fills map from the children of an element ("item", "propertymap").
void ReadPropertyMapEntries(KuPropertyMap& map, const DataNode& node);

// A document file whole, with CR LF turned into LF; KU_E_FAIL (and empty
// text) when it cannot be read or is larger than maxBytes.
HRESULT ReadTextFile(const std::string& path, std::string& text, uint64_t maxBytes = uint64_t(1) << 30);
