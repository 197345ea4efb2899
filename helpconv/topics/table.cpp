// Placeholder until this unit is written.
#include "paludra.h"

void ProcessTable(Paludra&, const uint8_t*, int32_t, const uint8_t*, int32_t) {}
