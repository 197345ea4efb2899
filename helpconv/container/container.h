// Help file container: directory, system header, LZ77, phrases, fonts.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

struct Paludra;

// Loads the header, the directory, |SYSTEM, the phrases and |FONT, calls
// beforeWalk (when given: what the run reads of the help file before its
// text), then walks the topics to the run's writer.
void ProcessFile(Paludra& p, const std::function<void()>& beforeWalk = {});
// Finds the first leaf of the internal directory.
void WHIFSGetFirstLeaf(Paludra& p);
// Entry Number of the directory in leaf order; false when the leaf chain
// ends (or repeats) before it.
bool GetFile(Paludra& p, uint32_t Number, int32_t& Offset, std::string& Name);
// Calls visit(name, offset of its FILEHEADER) for each entry of the
// directory in leaf order, as far as the leaf chain goes.
void ForEachInternalFile(Paludra& p, const std::function<void(const std::string& name, int32_t offset)>& visit);
void SysLoad(Paludra& p, int32_t FileStart);

// Bytes that follow a control byte in a full LZ77 group.
int16_t BytesToRead(uint8_t BitMap);
// Expands CompSize compressed bytes from the help file's current position
// into Buffer, writing at most BufferSize bytes; returns the bytes written.
int32_t Decompress(Paludra& p, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize);
// The same for CompSize compressed bytes held in memory at In.
int32_t DecompressBytes(const uint8_t* In, int32_t CompSize, uint8_t* Buffer, int32_t BufferSize);

void PhrasesLoad(Paludra& p, int32_t FileStart);
// The text of a phrase, held in the phrase table; empty for none.
std::span<const uint8_t> PhraseText(const Paludra& p, uint16_t PhraseNum);

void ReadFonts(Paludra& p, int32_t FileStart);

// Phrases kept in |PhrIndex and |PhrImage (revision 33 files).
void HallLoad(Paludra& p, int32_t IndexStart, int32_t ImageStart);
// True once HallLoad has built the phrase table: text parts are then coded.
bool HallActive(const Paludra& p);
// Expands a coded text part of HeldLen bytes into Out (OutLen bytes wanted);
// returns the bytes written, never more than OutLen.
int32_t HallExpand(Paludra& p, const uint8_t* Held, int32_t HeldLen, uint8_t* Out, int32_t OutLen);
