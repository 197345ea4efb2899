// The search index built on a thread of its own while the walk goes on:
// the walk hands over each topic's title and text, gathered in blocks, and
// one thread indexes them in the order given, so the index is the same as
// if the walk had built it itself. A few blocks wait at most; the walk
// waits when they are taken. With no worker the walk indexes as it goes;
// text shorter than a block is indexed at the end, with no thread.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "html/search.h"

namespace html {

class SearchFeed {
public:
    // index outlives the feed. Until Start, the caller's thread indexes.
    explicit SearchFeed(SearchIndex& index) : index_(index) {}
    // workers: 0 the caller's thread indexes, else one thread besides;
    // -1 when the machine spares a processor.
    void Start(int workers);
    ~SearchFeed();  // ends the thread; what was not indexed is dropped
    SearchFeed(const SearchFeed&) = delete;
    SearchFeed& operator=(const SearchFeed&) = delete;

    // As SearchIndex::Topic and SearchIndex::Text.
    void Topic(std::string_view file, std::string_view title);
    void Text(std::string_view utf8);

    // Waits until everything handed over is indexed; the index is complete
    // then, and the feed takes nothing more.
    SearchIndex& Done();

    static constexpr size_t kBlock = 64 * 1024;
    static constexpr size_t kWaiting = 8;

private:
    void Put(char kind, std::string_view bytes);
    void Hand();  // the block being filled goes to the thread
    void Work();
    static void Index(SearchIndex& index, std::string_view block);

    SearchIndex& index_;
    bool blocks_ = false;    // what comes is gathered in blocks
    bool threaded_ = false;  // and a thread indexes them
    pthread_t thread_{};
    std::string filling_;
    size_t lastText_ = std::string::npos;  // where the text piece at the end of filling_ starts
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> waiting_;
    bool busy_ = false;  // the thread is indexing a block taken from waiting_
    bool ending_ = false, stopping_ = false;
};

}  // namespace html
