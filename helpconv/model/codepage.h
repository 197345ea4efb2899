// Text of the help file, in its Windows code page or in the encoding of a
// Symbol font, as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character a byte shows in Windows-1252 (undefined bytes keep their
// value as a code point, as Windows maps them).
uint32_t Cp1252Char(uint8_t b);
// The character a byte shows in a Symbol font; U+FFFD where it shows none.
uint32_t SymbolChar(uint8_t b);
void AppendUtf8(std::string& out, uint32_t cp);
// Appends Windows-1252 bytes as XML character data: UTF-8, with &, < and >
// escaped and the controls XML cannot hold dropped. The fast path of the
// text of most help files.
void AppendXml1252(std::string& out, std::string_view bytes);

// The Windows code page of a Windows character set (|SYSTEM record 11);
// 1252 for the ANSI and default sets, for none (-1) and for unknown ones.
int CodePageOf(int charset);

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
    // Drops a kept lead byte (at a format code: no character spans one).
    void Reset() { held_.clear(); }

private:
    void Close();
    int codePage_ = 1252;
    void* iconv_ = nullptr;  // iconv_t for code pages other than 1252
    std::string held_;
};
