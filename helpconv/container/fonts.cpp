// Placeholder until this unit is written.
#include "paludra.h"

void ReadFonts(Paludra&, int32_t) {}
