// What the table and topic fixtures share: the one run state, with the
// text pass's streams as temporary files.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "paludra.h"
#include "runstate.h"

namespace fixture {

// A run state whose text pass writes into temporary files.
struct TempRun : RunState {
    TempRun() { OpenTemporary(); }
};

}  // namespace fixture
