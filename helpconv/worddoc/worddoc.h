// Word for Windows 2.0 document writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "topics/docwriter.h"
#include "worddoc/document.h"

void putdoc(WordDoc& w, uint8_t c);
// Appends n bytes; the counters and progress marks end as n putdoc calls leave them.
void putdocs(WordDoc& w, const uint8_t* bytes, size_t n);
void putdoci(WordDoc& w, int16_t i);
void putdocl(WordDoc& w, int32_t l);
void int2char(int16_t value, uint8_t* field);
void long2char(int32_t value, uint8_t* field);

void newline(WordDoc& w, int16_t Table);
void FormatEntry(WordDoc& w, uint8_t form);
// The character format entries of the help file's font descriptors (the
// first 75), with the debug trace of each.
void BuildFormatEntries(WordDoc& w, std::span<const hlp::FONTDESCRIPTOR> descriptors);

void InitHeader(WordDoc& w);
void UpdateHeader(WordDoc& w);
void WriteBl(WordDoc& w);
void WriteChform(WordDoc& w);
void WriteParform(WordDoc& w);
void WriteRem(WordDoc& w);
// The passes after the text: the section bytes, the formatting pages, the
// closing tables and the header.
void CloseDocument(WordDoc& w);

// The Word document of the open help file, into the run's document: the
// header, the walk, the formatting pages and the tail. The run's temporary
// files are open.
void ConvertToWord(WriterRun& run, const std::string& helpPath);
