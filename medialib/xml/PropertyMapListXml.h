// The document-object form of a list of property maps: root "File", one
// "item" per map, one element per entry named by its key with the value's
// kind as a "type" name ("int", "string", "uint64_list", "propertymap",
// ...). Lists hold "item" children. Values of kinds without a name are
// written as empty elements and skipped when read.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "serial/KuPropertyMap.h"

class KuXMLDocument;
class KuXMLElement;

// "unknown" for a kind without a name; 0 for a name of no kind.
const char16_t* PropertyValueKindName(KuPropertyValueKind kind);
KuPropertyValueKind PropertyValueKindFromName(const _KuString& name);

HRESULT WritePropertyMapToXMLElement(const KuPropertyMap& map, KuXMLDocument* document, KuXMLElement* element);
void ReadPropertyMapFromXMLElement(KuPropertyMap& map, KuXMLElement* element);
HRESULT WritePropertyMapListToXMLElement(const std::vector<KuPropertyMap>& maps, KuXMLDocument* document,
                                         KuXMLElement* element);
void ReadPropertyMapListFromXMLElement(KuXMLElement* element, std::vector<KuPropertyMap>& maps);

// Through a private temporary file (the document classes work on files),
// removed afterwards. Writing fails without touching the stream when the
// document cannot be built or saved; reading appends nothing from a text
// that is no such document.
HRESULT WritePropertyMapListDocument(const std::vector<KuPropertyMap>& maps, std::ostream& out);
HRESULT ReadPropertyMapListDocument(const std::string& text, std::vector<KuPropertyMap>& maps);
