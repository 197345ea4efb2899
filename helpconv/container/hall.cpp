// Placeholder until this unit is written.
#include "paludra.h"

void HallLoad(Paludra&, int32_t, int32_t) {}
bool HallActive(const Paludra&) { return false; }
int32_t HallExpand(Paludra&, const uint8_t*, int32_t, uint8_t*, int32_t) { return 0; }
