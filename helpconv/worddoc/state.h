// Working state of the Word document writer, one per run.
#pragma once

#include <cstdint>

struct WorddocState {
};
