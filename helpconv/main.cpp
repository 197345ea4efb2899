#include "paludra.h"

int main(int argc, char** argv) { return paludra_main(argc, argv); }
