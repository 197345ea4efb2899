// Topic interpretation: block reader, topic walks, paragraphs, text, tables.
// Every reader of a format part gets its true size (FormatSize) so that no
// index runs past it, whatever the help file says.
#pragma once

#include <cstdint>
#include <vector>

#include "topics/docwriter.h"

struct Paludra;

int32_t TopicRead(Paludra& p, uint8_t* Dest, int32_t NumBytes);
void ProcessTopics(Paludra& p, int32_t FileStart);
void ProcessTopics15(Paludra& p, int32_t FileStart);

// The title of a topic header's text part: up to its first zero byte, with
// phrase references expanded unless the text already is.
void TopicTitle(const Paludra& p, ByteSpan text, bool expanded, std::vector<uint8_t>& title);
// The debug mark of a topic in the document: "#", three digits, a blank.
void MarkTopic(Paludra& p, int16_t number);

void TopicStringPrint(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                      int32_t Formlen, uint8_t Table);
void ProcessPara(Paludra& p, const uint8_t* Format, int32_t FormatSize);
// The paragraph block at index start (its two uninterpreted bytes): as
// stored, and as read straight on. straightEnd and exactEnd receive the
// indexes after the two readings, where the search for the first format
// code begins.
ParaBlock DecodeParaBlock(const uint8_t* Format, int32_t FormatSize, int32_t start,
                          int32_t* straightEnd = nullptr, int32_t* exactEnd = nullptr);
// Index of the paragraph block of a display record's format part, after
// its TopicSize and (3.1) TopicLength.
int32_t ExactParaStart(const uint8_t* Format, int32_t FormatSize, bool v15);
int16_t ReadVal(Paludra& p, const uint8_t* Format, int32_t FormatSize);
int16_t ReadTab(Paludra& p, const uint8_t* Format, int32_t FormatSize);

int32_t TopicString(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                    int32_t Formlen, uint8_t Table, int32_t FormatSize);
void ProcessFormatByte(Paludra& p, const uint8_t* Format, int32_t Formlen, int32_t FormatSize);
int iscode(int value);

void ProcessTable(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                  int32_t Formlen);
