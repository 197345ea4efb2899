// The source folders keep their places: a document writer sees the help
// file only through the help model, and the model knows no writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
    const char* folder;     // below helpconv/
    const char* forbidden;  // an #include it may not have
};

// The writers: no reader of the help file's parts or of its picture files,
// and no run state: they see the run through writerrun.h alone.
// The model: no writer. The readers: neither of them.
const Rule kRules[] = {
    {"docx", R"(#include\s+"paludra(run)?\.h")"},
    {"html", R"(#include\s+"paludra(run)?\.h")"},
    {"worddoc", R"(#include\s+"paludra(run)?\.h")"},
    {"docx", R"(#include\s+"container/)"},
    {"docx", R"(#include\s+"pictures/(files|shg|unpack)\.h")"},
    {"html", R"(#include\s+"container/)"},
    {"html", R"(#include\s+"pictures/(files|shg|unpack)\.h")"},
    {"model", R"(#include\s+"(docx|html|worddoc)/)"},
    {"container", R"(#include\s+"(docx|html|model)/)"},
    {"pictures", R"(#include\s+"(docx|html|model)/)"},
};

std::vector<std::string> Breaches(const Rule& rule) {
    std::vector<std::string> found;
    const fs::path dir = fs::path(SOURCE_DIR) / "helpconv" / rule.folder;
    if (!fs::is_directory(dir)) return found;
    const std::regex forbidden(rule.forbidden);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n)
            if (std::regex_search(line, forbidden)) found.push_back(e.path().string() + ":" + std::to_string(n) + ": " + line);
    }
    return found;
}

TEST(Layout, FoldersIncludeOnlyWhatTheirPlaceAllows) {
    // The rules must see the folders they guard.
    ASSERT_TRUE(fs::is_directory(fs::path(SOURCE_DIR) / "helpconv" / "docx"));
    ASSERT_TRUE(fs::is_directory(fs::path(SOURCE_DIR) / "helpconv" / "html"));
    ASSERT_TRUE(fs::is_directory(fs::path(SOURCE_DIR) / "helpconv" / "worddoc"));
    ASSERT_TRUE(fs::is_directory(fs::path(SOURCE_DIR) / "helpconv" / "model"));
    for (const Rule& rule : kRules)
        for (const std::string& b : Breaches(rule)) ADD_FAILURE() << rule.folder << " may not include this: " << b;
}

}  // namespace
