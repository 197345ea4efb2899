// Placeholder until this unit is written.
#include "paludra.h"

void newline(Paludra&, int16_t) {}
void FormatEntry(Paludra&, uint8_t) {}
