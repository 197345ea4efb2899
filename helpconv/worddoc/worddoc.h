// Word for Windows 2.0 document writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct Paludra;

void putdoc(Paludra& p, uint8_t c);
// Appends n bytes; the counters and progress marks end as n putdoc calls leave them.
void putdocs(Paludra& p, const uint8_t* bytes, size_t n);
void putdoci(Paludra& p, int16_t i);
void putdocl(Paludra& p, int32_t l);
void int2char(int16_t value, uint8_t* field);
void long2char(int32_t value, uint8_t* field);

void newline(Paludra& p, int16_t Table);
void FormatEntry(Paludra& p, uint8_t form);

void InitHeader(Paludra& p);
void UpdateHeader(Paludra& p);
void WriteBl(Paludra& p);
void WriteChform(Paludra& p);
void WriteParform(Paludra& p);
void WriteRem(Paludra& p);

// The Word document of the open help file, into p.DocFile: the header, the
// walk, the formatting pages and the tail. The temporary files are open.
void ConvertToWord(Paludra& p, const std::string& helpPath);
// The debug figures of the Word document written.
void ReportWord(Paludra& p);
