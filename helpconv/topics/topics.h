// Topic interpretation: block reader, topic walks, paragraphs, text, tables.
// Every reader of a format part gets its true size (FormatSize) so that no
// index runs past it, whatever the help file says.
#pragma once

#include <cstdint>

struct Paludra;

int32_t TopicRead(Paludra& p, uint8_t* Dest, int32_t NumBytes);
void ProcessTopics(Paludra& p, int32_t FileStart);
void ProcessTopics15(Paludra& p, int32_t FileStart);

void TopicStringPrint(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                      int32_t Formlen, uint8_t Table);
void ProcessPara(Paludra& p, const uint8_t* Format, int32_t FormatSize);
int16_t ReadVal(Paludra& p, const uint8_t* Format, int32_t FormatSize);
int16_t ReadTab(Paludra& p, const uint8_t* Format, int32_t FormatSize);

int32_t TopicString(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                    int32_t Formlen, uint8_t Table, int32_t FormatSize);
void ProcessFormatByte(Paludra& p, const uint8_t* Format, int32_t Formlen, int32_t FormatSize);
int iscode(int value);

void ProcessTable(Paludra& p, const uint8_t* String, int32_t Length, const uint8_t* Format,
                  int32_t Formlen);
