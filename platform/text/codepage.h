// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Windows code pages as RTF names them (\ansicpgN, \cpgN, and through \fcharsetN).
//
// Single-byte code pages decode through a 256-entry table built once from Qt's converters (ICU);
// code page 1252 has a built-in table so that the common case never depends on what ICU offers.
// Double-byte code pages (932, 936, 949, 950, 1361) decode a lead byte and its trail byte together.

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>

class QStringDecoder;

namespace platform::codepage {

class CodePage
{
public:
    /// The code page numbered `number`; an unknown or unavailable one falls back to 1252.
    /// Pointers stay valid for the life of the process.
    [[nodiscard]] static const CodePage *forNumber(int number);
    /// Code page 1252.
    [[nodiscard]] static const CodePage *windows1252();

    [[nodiscard]] int number() const { return m_number; }
    [[nodiscard]] bool isDoubleByte() const { return m_doubleByte; }
    /// In a double-byte code page, true when `b` starts a two-byte character.
    [[nodiscard]] bool isLeadByte(uchar b) const { return m_doubleByte && m_lead[b]; }
    /// The character of one byte (single-byte code pages; the single-byte part of the others).
    [[nodiscard]] char16_t character(uchar b) const { return m_table[b]; }
    /// Decodes a lead byte and a trail byte; U+FFFD when they name no character.
    [[nodiscard]] QString decodePair(uchar lead, uchar trail) const;

    /// The codec name given to QStringDecoder, empty when Qt has none.
    [[nodiscard]] QByteArray codecName() const { return m_codecName; }

    CodePage(int number, QByteArray codecName);
    ~CodePage();

private:
    int m_number;
    QByteArray m_codecName;
    bool m_doubleByte = false;
    std::array<char16_t, 256> m_table{};
    std::array<bool, 256> m_lead{};
};

/// The code page of a font's \fcharset, or `ansiCodePage` for the charsets that mean "as the
/// document" (0 ANSI, 1 default, 2 symbol).
[[nodiscard]] int codePageForCharset(int charset, int ansiCodePage);

/// The byte of code page 1252 for `c`, or -1 when it has none (ASCII included: the caller handles it).
[[nodiscard]] int windows1252Byte(char16_t c);

} // namespace platform::codepage
