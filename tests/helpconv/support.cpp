#include "support.h"

#include <cstdio>
#include <filesystem>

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
                              const std::string& input) {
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
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult r;
    r.status = paludra_main(static_cast<int>(storage.size()), argv.data(), out, err, in);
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

}  // namespace support
