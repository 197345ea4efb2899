// The command line and the run of the text converter.
#pragma once

#include "console.h"
#include "dosfile.h"

namespace vostrake {

// Fault simulation of a whole run (dos::Faults).
using FaultPlan = dos::Faults;

// The whole run of `vostrake <text_file> <WP_document>`, returning the exit
// status; the process goes on afterwards. A fault plan, when given, is
// applied to the run and receives its count.
int vostrake_run(int argc, char** argv, Console& con, FaultPlan* faults = nullptr);

// 1 when the arguments refuse the run, after the message; else 0.
int check_arguments(int argc, char** argv, Console& con);
// 1 when the names are equal but for the case of a to z, or name one file.
int same_name(const char* first, const char* second);

}  // namespace vostrake
