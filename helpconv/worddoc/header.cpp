// Placeholder until this unit is written.
#include "paludra.h"

void InitHeader(Paludra&) {}
void UpdateHeader(Paludra&) {}
