#pragma once
// Switches one key LED of a panel: mode 0 lit in the first colour, 1 lit in
// the second colour, 2 off (any other mode lights it in its current colour).
// The panel is written only when a word really changes.

void setPanelKeyLed(int key, int mode, bool flashing, int panelId);

// Marks a panel locked or unlocked in the panel module and shows its locked
// pattern, or its own LED words again.
void setPanelLocked(int panelId, bool locked);
