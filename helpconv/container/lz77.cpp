// Placeholder until this unit is written.
#include "paludra.h"

int16_t BytesToRead(uint8_t) { return 8; }
int32_t Decompress(Paludra&, int32_t, uint8_t*, int32_t) { return 0; }
