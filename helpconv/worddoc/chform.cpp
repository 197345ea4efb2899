// Placeholder until this unit is written.
#include "paludra.h"

void WriteChform(Paludra&) {}
