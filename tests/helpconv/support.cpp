/*
 * Runs the converter for the tests, either as a child process or by calling paludra_main in the
 * test process itself, and hands back its status and console text. The background pair splits one
 * run in two: StartPaludra fills a Child with the process and its console path, and Wait later
 * turns that Child into an Ended. The console goes to a file there, so its text is read only after
 * the process has been waited for.
 */
#include "support.h"

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>

#include "../sanitized.h"
#include "paludra.h"

namespace fs = std::filesystem;

namespace support {

RunResult RunPaludra(const std::vector<std::string>& args, const std::string& dir,
                     const std::string& input, int timeoutSeconds) {
    std::vector<std::string> argv{PALUDRA_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunCommand(argv, dir, input, timeoutSeconds);
}

RunResult RunPaludraInProcess(const std::vector<std::string>& args, const std::string& dir,
                              const std::string& input, FaultPlan* faults) {
    fs::path previous = fs::current_path();
    fs::current_path(dir);
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    FILE* in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    std::vector<std::string> storage{"paludra"};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into storage, so storage must not change from here until paludra_main
    // returns. The null after the last one is not part of the argument count.
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r;
    r.status = paludra_main(static_cast<int>(storage.size()), argv.data(), out, err, in, faults);
    auto slurp = [](FILE* f) {
        std::string s;
        std::fflush(f);
        std::rewind(f);
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        std::fclose(f);
        return s;
    };
    r.out = slurp(out);
    r.err = slurp(err);
    std::fclose(in);
    fs::current_path(previous);
    return r;
}

// AddressSanitizer reserves terabytes of address space, so the limit holds
// only in a build without it.
constexpr rlim_t kAddressSpace = 64u << 20;

Child StartPaludra(const std::vector<std::string>& args, const std::string& dir, const std::string& console,
                   bool limitMemory) {
    Command c;
    c.argv = {PALUDRA_EXE};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    c.consoleFile = console;
    if (limitMemory && !kSanitized) c.addressSpace = kAddressSpace;
    Child child;
    child.process = Start(c);
    child.pid = child.process.pid;
    child.console = console;
    return child;
}

Ended Wait(const Child& c, int seconds) {
    Process p = c.process;  // its console is a file: no pipe to hand over
    p.timeoutSeconds = seconds;
    const RunResult r = Wait(p);
    Ended e;
    e.status = r.status;
    // The time-out ends the child with a signal too; 0 here keeps signal for a child that died
    // otherwise.
    e.signal = r.timedOut ? 0 : r.signal;
    e.timedOut = r.timedOut;
    e.peakKiB = r.peakKiB;
    e.out = ReadFile(c.console);
    return e;
}

}  // namespace support
