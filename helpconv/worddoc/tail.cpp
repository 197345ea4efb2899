// Placeholder until this unit is written.
#include "paludra.h"

void WriteBl(Paludra&) {}
void WriteRem(Paludra&) {}
