// Working state of the topic interpretation, one per run.
#pragma once

#include <cstdint>
#include <vector>

struct TopicsState {
    // Text and format codes: format number of the current help font, and
    // whether a hotspot is open (font changes then pick the hotspot variant).
    uint8_t form = 0;
    int16_t green = 0;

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
    // The last block, read ahead to find where the block before it ends.
    std::vector<uint8_t> Ahead;
    int32_t AheadBlock = -1, AheadSize = 0;
};
