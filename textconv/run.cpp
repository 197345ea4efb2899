/*
 * Checks the two names on the command line and runs one conversion with them. A stop inside the
 * conversion arrives as a thrown RunEnd, whose status becomes the return value. Console output is
 * flushed on either path.
 */
#include "run.h"

#include "dosfile.h"
#include "engine.h"

namespace vostrake {

namespace {

constexpr const char* kUsage =
    "\nusage: vostrake <text_file> <WP_document>\n\n"
    "  You will be shown default options, which\n"
    "  you may change before proceeding.\n";

}  // namespace

int same_name(const char* first, const char* second)
{
    std::string_view a = first, b = second;
    bool equal = a.size() == b.size();
    for (std::size_t i = 0; equal && i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x -= 'a' - 'A';
        if (y >= 'a' && y <= 'z')
            y -= 'a' - 'A';
        equal = x == y;
    }
    if (equal)
        return 1;
    // Two spellings of one existing file are one name too.
    auto one = dos::file_id(dos::host_path(first));
    // The test of one matters because two empty ids compare equal: two different names without a
    // file would otherwise count as the same.
    return one && one == dos::file_id(dos::host_path(second)) ? 1 : 0;
}

int check_arguments(int argc, char** argv, Console& con)
{
    if (argc == 1) {
        con.write(kUsage);
        return 1;
    }
    if (argc != 3) {
        con.print("Invalid number of arguments.\n", kUsage);
        return 1;
    }
    if (same_name(argv[1], argv[2])) {
        con.print("Files may not have the same name.\n", kUsage);
        return 1;
    }
    return 0;
}

int vostrake_run(int argc, char** argv, Console& con, FaultPlan* faults)
{
    int status = 0;
    // Declared outside the try block so that it outlives convert, which is given its address when
    // there is no plan.
    dos::Faults none;
    try {
        if (check_arguments(argc, argv, con)) {
            status = 1;
        } else {
            Convert convert(argv[1], argv[2], con, faults ? faults : &none);
            convert.run();
        }
    } catch (const RunEnd& end) {
        status = end.status;
    }
    con.flush();
    return status;
}

}  // namespace vostrake
