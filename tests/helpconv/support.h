// Helpers of the help converter tests: the shared private folders, file
// I/O and process runner, and runs of the real program or the in-process
// entry.
#pragma once

#include <string>
#include <vector>

#include "testsupport.h"

namespace support {

// Runs the built paludra executable with args in dir.
RunResult RunPaludra(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input = "", int timeoutSeconds = 60);

// Runs paludra_main in this process with dir as the current directory,
// capturing its console streams; restores the previous directory after.
RunResult RunPaludraInProcess(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& input = "");

}  // namespace support
