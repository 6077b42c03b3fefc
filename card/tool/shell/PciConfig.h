// The card's PCI configuration header and capabilities, decoded field by
// field as pci_cfg_read prints them.
#pragma once

#include <cstdint>
#include <cstdio>

void DecodePciConfig(const uint8_t* image, FILE* out);
