// Placeholder until this unit is written.
#include "paludra.h"

void ProcessTopics(Paludra&, int32_t) {}
