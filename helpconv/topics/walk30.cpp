// Placeholder until this unit is written.
#include "paludra.h"

void ProcessTopics15(Paludra&, int32_t) {}
