// Working state of the help file container, one per run.
#pragma once

#include <cstdint>
#include <vector>

struct ContainerState {
};
