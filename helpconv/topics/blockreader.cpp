// Placeholder until this unit is written.
#include "paludra.h"

int32_t TopicRead(Paludra&, uint8_t*, int32_t NumBytes) { return NumBytes; }
