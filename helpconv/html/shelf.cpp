#include "html/shelf.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

#include "html/escape.h"
#include "html/search.h"

namespace html {

namespace {

// The name being written, removed on a signal.
constexpr size_t kNameMax = 64;
char g_partial[kNameMax];
volatile sig_atomic_t g_partialSet = 0;

// True when the regular file name (no link followed) begins with a page of
// this kind: the mark in its first KiB, before any end of its head.
bool WrittenHere(const char* name) {
    const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    char head[1024];
    ssize_t n = 0;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        while ((n = read(fd, head, sizeof head - 1)) < 0 && errno == EINTR) {
        }
    close(fd);
    if (n <= 0) return false;
    head[n] = '\0';
    const char* end = std::strstr(head, "</head>");
    const char* mark = std::strstr(head, kShelfMark);
    return mark && (!end || mark < end);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace

std::string BookshelfPage(const ShelfPage& page) {
    const std::string_view title = page.title.empty() ? std::string_view("Books") : std::string_view(page.title);
    std::string out = "<!DOCTYPE html>\n<html";
    if (!page.lang.empty()) out += " lang=\"" + Attr(page.lang) + "\"";
    out += ">\n<head>\n<meta charset=\"utf-8\">\n";
    out += kShelfMark;
    out += "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
    AppendText(out, title);
    out += "</title>\n<style>\n" + SiteStyle() + "</style>\n</head>\n<body>\n<header id=\"top\"><h1>";
    AppendText(out, title);
    out += "</h1>\n";
    // The search form, told which sites it searches; none without a site to search.
    std::string form = page.searched.empty() ? "" : kSearchForm, folders;
    for (const std::string& f : page.searched) folders += (folders.empty() ? "" : " ") + f;
    if (!form.empty()) form.replace(form.find(" role="), 0, " data-books=\"" + Attr(folders) + "\"");
    out += form + "</header>\n<main id=\"main\">\n<h2>Books</h2>\n" + TopicList(page.books) + "<h2>Contents</h2>\n" +
           ContentsTree(page.contents).Nav("") + "</main>\n";
    if (!form.empty()) out += std::string("<script>\n") + kSearchScript + "</script>\n";
    return out + "</body>\n</html>\n";
}

bool WriteShelfFile(const std::string& name, std::string_view bytes, std::string& why) {
    std::random_device seed;
    std::mt19937 pick(seed());
    char made[kNameMax];
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::snprintf(made, sizeof made, "paludra-%06x.shelf", unsigned(pick() & 0xFFFFFF));
        // Registered before it exists, so that a signal the moment it does finds it.
        std::memcpy(g_partial, made, sizeof made);
        g_partialSet = 1;
        fd = open(made, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644);
        if (fd < 0) g_partialSet = 0;
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = std::string("can't create a file beside it: ") + std::strerror(errno);
        return false;
    }
    const auto fail = [&](const std::string& w) {
        unlink(made);
        g_partialSet = 0;
        why = w;
        return false;
    };
    const bool written = WriteAll(fd, bytes);
    if (close(fd) != 0 || !written) return fail("can't write it");
    if (renameat2(AT_FDCWD, made, AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        g_partialSet = 0;
        return true;
    }
    if (errno != EEXIST) return fail(std::string("can't put it in place: ") + std::strerror(errno));
    const std::string foreign = "an " + name + " that paludra --html did not write is there; it is left as it is";
    if (!WrittenHere(name.c_str())) return fail(foreign);
    // Swapped with the earlier page, which is looked at again once it is
    // out of the way: should something else have come meanwhile, it goes back.
    if (renameat2(AT_FDCWD, made, AT_FDCWD, name.c_str(), RENAME_EXCHANGE) != 0)
        return fail(std::string("can't put it in place: ") + std::strerror(errno));
    if (!WrittenHere(made)) {
        if (renameat2(AT_FDCWD, made, AT_FDCWD, name.c_str(), RENAME_EXCHANGE) == 0) return fail(foreign);
        g_partialSet = 0;  // what stands under the made name now is not ours to remove
        why = foreign + " (under the name " + made + ")";
        return false;
    }
    unlink(made);
    g_partialSet = 0;
    return true;
}

void RemovePartialShelf() {
    if (g_partialSet) unlink(g_partial);
}

}  // namespace html
