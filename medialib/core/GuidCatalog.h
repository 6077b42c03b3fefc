// The names of the library's GUIDs: one fixed table, complete when the
// library is loaded and only read afterwards. Render classes store these
// names in their templates, so they are data, not only diagnostics.
#pragma once

#include "platform/WinTypes.h"

struct GuidCatalogEntry
{
    char16_t name[82];
    GUID guid;
};

constexpr int kGuidCatalogSize = 563;

// Rows in a fixed order; a lookup takes the first row that matches.
extern GuidCatalogEntry GuidCatalog[kGuidCatalogSize];

// Fills the table; runs once during the library's static initialisation.
void InitGuidCatalog();
