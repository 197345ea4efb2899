// Placeholder until this unit is written.
#include "paludra.h"

void SysLoad(Paludra&, int32_t) {}
