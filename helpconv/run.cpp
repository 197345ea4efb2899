// Placeholder until this unit is written.
#include "paludra.h"

[[noreturn]] void Fail(Paludra&, const char*) { throw PaludraExit{1}; }
void Dump(Paludra&, const uint8_t*, int16_t) {}
int paludra_main(int, char**, FILE*, FILE*, FILE*) { return 1; }
