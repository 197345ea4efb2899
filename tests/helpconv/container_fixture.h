// The run state of the run control and container tests; the help files
// themselves come from the helpwriter (handmade.h for the pieces laid out
// by hand).
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "handmade.h"
#include "helpwriter.h"
#include "paludra.h"
#include "runstate.h"

namespace fx {

using hw::Bytes;

// The run state reading a help file of the given bytes, in the debug mode
// given.
class Harness : public fixture::RunState {
public:
    explicit Harness(const Bytes& help, int16_t debug = 0) {
        Help(help);
        p.Debug = debug;
    }
};

}  // namespace fx
