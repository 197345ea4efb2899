// Placeholder until this unit is written.
#include "paludra.h"

int32_t TopicString(Paludra&, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t, int32_t) { return 0; }
void ProcessFormatByte(Paludra&, const uint8_t*, int32_t, int32_t) {}
int iscode(int) { return 0; }
