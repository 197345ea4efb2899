// The filling of a formatting page (character or paragraph), shared by both
// kinds: boundaries from a temporary file, one run or paragraph per
// boundary, until the page is full or the records end. Internal to the
// document writer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "worddoc/records.h"

namespace worddoc {

// The boundaries of a run of pages: a full page's end boundary is read once
// and begins the next page. read counts the boundaries read from the file.
struct PageBoundaries {
    FILE* f;
    int32_t read = 0;
    int32_t carried = 0;
    bool haveCarried = false;

    explicit PageBoundaries(FILE* file) : f(file) {}

    int32_t Next(int k) {
        if (k == 0 && haveCarried)
            return carried;
        ++read;
        return ReadOffset(f);
    }
};

// Sets boundary k of page for k = 0, 1, ... and calls entry(k) for each
// until the page is full or entry(k) returns true (the records have ended:
// last is set). The page then holds k runs; returns its end boundary.
template <class Page, class Entry>
int32_t FillPage(Page& page, PageBoundaries& b, bool& last, Entry entry) {
    for (int k = 0;; ++k) {
        const int32_t offset = b.Next(k);
        page.SetBoundary(k, offset);
        if (page.Full(k)) {
            page.crun = k;
            b.carried = offset;
            b.haveCarried = true;
            return offset;
        }
        if (entry(k)) {
            page.crun = k;
            last = true;
            return offset;
        }
    }
}

}  // namespace worddoc
