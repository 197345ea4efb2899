// Placeholder until this unit is written.
#include "paludra.h"

void TopicStringPrint(Paludra&, const uint8_t*, int32_t, const uint8_t*, int32_t, uint8_t) {}
void ProcessPara(Paludra&, const uint8_t*, int32_t) {}
int16_t ReadVal(Paludra&, const uint8_t*, int32_t) { return 0; }
int16_t ReadTab(Paludra&, const uint8_t*, int32_t) { return 0; }
