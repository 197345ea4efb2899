// Placeholder until this unit is written.
#include "paludra.h"

void putdoc(Paludra&, uint8_t) {}
void putdoci(Paludra&, int16_t) {}
void putdocl(Paludra&, int32_t) {}
void int2char(int16_t, uint8_t*) {}
void long2char(int32_t, uint8_t*) {}
