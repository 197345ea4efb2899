// Placeholder until this unit is written.
#include "paludra.h"

void PhrasesLoad(Paludra&, int32_t) {}
void PrintPhrase(Paludra&, uint16_t) {}
