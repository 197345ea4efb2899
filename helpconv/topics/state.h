// Working state of the topic interpretation, one per run.
#pragma once

#include <cstdint>

struct TopicsState {
};
