// Text of the help file, in its Windows code page or in the encoding of a
// Symbol font, as UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

struct Paludra;

// The character a byte shows in Windows-1252 (undefined bytes keep their
// value as a code point, as Windows maps them).
uint32_t Cp1252Char(uint8_t b);
// The character a byte shows in a Symbol font; where Unicode has none, the
// font's own glyph in the Private Use Area (U+F000 plus the byte).
uint32_t SymbolChar(uint8_t b);
void AppendUtf8(std::string& out, uint32_t cp);
// Appends Windows-1252 bytes as XML character data: UTF-8, with &, < and >
// escaped and the controls XML cannot hold dropped. The fast path of the
// text of most help files.
void AppendXml1252(std::string& out, std::string_view bytes);

// The Windows code page of a Windows character set (|SYSTEM record 11);
// 1252 for the ANSI and default sets, for none (-1) and for unknown ones.
int CodePageOf(int charset);
// The Windows character set of a code page, as a font table names it (0,
// ANSI, for 1252 and for code pages no set stands for).
int CharsetOf(int codePage);
// The ANSI code page Windows gives the language of a LANGID; 0 when it
// gives none (a language written in Unicode only) or the LANGID is unknown.
int CodePageOfLanguage(uint16_t langId);
// The language tag of a LANGID ("ru-RU", "zh-CN"; "de" for a region of
// the language the table does not name); empty when unknown.
std::string LanguageTag(uint16_t langId);
// The code page the text of a help file is in, from what it declares: the
// ANSI code page of the language of record 9 (langId, 0 for none); else a
// text character set that record 11 names: its first byte, or its second
// after an ANSI first byte (the form 00 86 00 of GB2312 files); else 1252.
int ChooseCodePage(uint16_t langId, std::span<const uint8_t> charsetRecord);
// The code page of a run's text: the one --codepage names, else the one
// the help file declares.
int TextCodePage(const Paludra& p);
// The code page a --codepage name stands for ("1251", "cp936",
// "windows-1250", "gbk", "big5", "shift_jis", "euc-kr"); 0 when it names
// none this system converts.
int CodePageNamed(std::string_view name);
// Chinese, Japanese or Korean: characters of two bytes.
bool MultiByteCodePage(int codePage);
// The face that shows East Asian text of the code page when the help
// file's face is a Western one; nullptr for other code pages.
const char* EastAsianFace(int codePage);
// The language tag of the East Asian text of the code page ("zh-CN");
// empty for other code pages.
std::string EastAsianLanguage(int codePage);

class TextDecoder {
public:
    explicit TextDecoder(int codePage = 1252) { Open(codePage); }
    ~TextDecoder() { Close(); }
    TextDecoder(const TextDecoder&) = delete;
    TextDecoder& operator=(const TextDecoder&) = delete;

    int codePage() const { return codePage_; }
    // Decodes codePage from now on (1252 when this system cannot convert it).
    void Open(int codePage);
    // Appends the UTF-8 of bytes. In a multi-byte code page the lead byte
    // of a character cut off by the end is kept for the next call.
    void Append(std::string_view bytes, std::string& out);
    // Appends what a Symbol font shows for bytes.
    static void AppendSymbol(std::string_view bytes, std::string& out);
    // Drops a kept lead byte (at the end of a paragraph: no character
    // spans one). Format codes inside a paragraph keep it: its trail byte
    // follows them.
    void Reset() { held_.clear(); }

private:
    void Close();
    int codePage_ = 1252;
    void* iconv_ = nullptr;  // iconv_t for code pages other than 1252
    std::string held_;
};
