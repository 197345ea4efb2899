// Working state of the topic interpretation, one per run.
#pragma once

#include <cstdint>
#include <vector>

#include "container/topicmap.h"

struct TopicsState {
    // Character position inside the current text record, as the help file
    // counts it (the `at` of the writer's events).
    uint32_t charPos = 0;
    // TOPICOFFSET bookkeeping of the 3.1 walk; a DOCX run sets its block
    // size from the help file.
    hlp::OffsetCounter offsets;

    // Block reader: help file offset of the first block, blocks loaded so far.
    int32_t TopicStart = 0;
    int32_t BlkNum = 0;
    // Content size of |TOPIC from its FILEHEADER; -1 when not known, and the
    // reader then takes the end of the help file as the end of the blocks.
    int32_t TopicSize = -1;
    // Help file offset just past the last byte of |TOPIC, and whether the
    // reader has run out of blocks.
    int64_t TopicEnd = 0;
    bool TopicExhausted = false;
    // LastTopicLink of the header in front of the block that loads next,
    // when that header was read whole. A block whose following header
    // names the same record, or none, holds no record start: it is the
    // middle of a record that spans it, and all its data belong to the stream.
    int32_t HeaderLink = -1;
    bool HeaderLinkKnown = false;
    // The record that runs on past the loaded block: its bytes still to
    // come (-1: none) and its NextBlock, where the record after it begins.
    int64_t SpanLeft = -1;
    int32_t SpanNext = -1;
    // The walk ended before the last record ("... File will be incomplete."
    // or "... may be incomplete."): the document holds the text up to there.
    bool Incomplete = false;
    // The title of the topic header read last.
    std::vector<uint8_t> Title;
    // A table record's text with a zero byte after it, kept for the next row.
    std::vector<uint8_t> CellText;

    // The last block, read ahead to find where the block before it ends.
    std::vector<uint8_t> Ahead;
    int32_t AheadBlock = -1, AheadSize = 0;
};
