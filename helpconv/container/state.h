// Working state of the help file container, one per run.
#pragma once

#include <cstdint>
#include <vector>

#include "hall.h"

struct ContainerState {
    HallState hall;  // phrases of |PhrIndex and |PhrImage
};
