// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/codepage.h"

#include "platform/text/textlog.h"

#include <QMutex>
#include <QStringDecoder>

#include <map>

namespace platform::codepage {

namespace {

// 0x80..0x9F of code page 1252; the rest of the upper half is Latin-1. Bytes the code page leaves
// undefined map to the C1 control of the same value, as the converters do.
constexpr char16_t cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Pages without a case of their own become "windows-" plus the number, so 1251 gives
// "windows-1251" and 1361 gives "windows-1361". The result is only a candidate: forNumber tries it
// on a QStringDecoder before building a page from it.
QByteArray codecNameFor(int cp)
{
    switch (cp) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 852: return "IBM852";
    case 855: return "IBM855";
    case 857: return "IBM857";
    case 860: return "IBM860";
    case 861: return "IBM861";
    case 862: return "IBM862";
    case 863: return "IBM863";
    case 864: return "IBM864";
    case 865: return "IBM865";
    case 866: return "IBM866";
    case 869: return "IBM869";
    case 874: return "windows-874";
    case 932: return "windows-31j";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 10000: return "macintosh";
    case 10004: return "x-mac-arabic";
    case 10005: return "x-mac-hebrew";
    case 10006: return "x-mac-greek";
    case 10007: return "x-mac-cyrillic";
    case 10029: return "x-mac-centraleurroman";
    case 10079: return "x-mac-icelandic";
    case 10081: return "x-mac-turkish";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case 28595: return "ISO-8859-5";
    case 28597: return "ISO-8859-7";
    case 28605: return "ISO-8859-15";
    default:
        break;
    }
    if (cp >= 1250 && cp <= 1258)
        return "windows-" + QByteArray::number(cp);
    return "windows-" + QByteArray::number(cp);
}

bool isDoubleBytePage(int cp)
{
    return cp == 932 || cp == 936 || cp == 949 || cp == 950 || cp == 1361;
}

// Meaningful only for the pages isDoubleBytePage accepts. In 932 the lead range has a gap: 0xB1
// lies between 0x9F and 0xE0, so it is a character by itself and decodes through the table.
bool leadByte(int cp, uchar b)
{
    switch (cp) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 1361: return (b >= 0x84 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
    default: return b >= 0x81 && b <= 0xFE;
    }
}

} // namespace

// Fills the whole table with 1252 first, then overwrites the upper half from the codec. The lower
// half stays ASCII whatever the codec says, so 0x5C is a backslash even in 932.
CodePage::CodePage(int number, QByteArray codecName) : m_number(number), m_codecName(std::move(codecName))
{
    for (int b = 0; b < 0x80; ++b)
        m_table[size_t(b)] = char16_t(b);
    for (int b = 0x80; b < 0x100; ++b)
        m_table[size_t(b)] = b < 0xA0 ? cp1252High[b - 0x80] : char16_t(b);
    if (number == 1252 || m_codecName.isEmpty())
        return;
    m_doubleByte = isDoubleBytePage(number);
    // Stateless, because each byte is decoded as a text of its own and must not be joined to the
    // one before it.
    QStringDecoder decoder(m_codecName.constData(), QStringDecoder::Flag::Stateless);
    for (int b = 0x80; b < 0x100; ++b) {
        // A lead byte means nothing alone. It is marked for isLeadByte and reads as U+FFFD if a
        // caller looks it up singly; decodePair handles it with its trail byte.
        if (m_doubleByte && leadByte(number, uchar(b))) {
            m_lead[size_t(b)] = true;
            m_table[size_t(b)] = 0xFFFD;
            continue;
        }
        const char byte = char(b);
        const QString s = decoder(QByteArrayView(&byte, 1));
        // A table entry holds one UTF-16 unit, so a byte that decodes to nothing or to several
        // units becomes U+FFFD.
        m_table[size_t(b)] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
    }
}

CodePage::~CodePage() = default;

QString CodePage::decodePair(uchar lead, uchar trail) const
{
    // Opening a converter costs far more than decoding two bytes: keep one per thread and page.
    thread_local std::map<int, QStringDecoder> decoders;
    // The key is the page number alone, which fits forNumber's rule of one object per number.
    auto it = decoders.find(m_number);
    if (it == decoders.end())
        it = decoders.emplace(m_number, QStringDecoder(m_codecName.constData(), QStringDecoder::Flag::Stateless)).first;
    QStringDecoder &decoder = it->second;
    const char bytes[2] = {char(lead), char(trail)};
    QString s = decoder(QByteArrayView(bytes, 2));
    // The decoder outlives this call, so its error state is cleared before the next pair is
    // decoded with it.
    if (s.isEmpty() || decoder.hasError()) {
        decoder.resetState();
        return QString(QChar(0xFFFD));
    }
    return s;
}

const CodePage *CodePage::windows1252()
{
    static const CodePage page(1252, "windows-1252");
    return &page;
}

// Pages are built on first request and cached under the mutex. Entries are never erased and each
// page sits in its own heap object, so the returned pointer can be used after the lock is
// released.
const CodePage *CodePage::forNumber(int number)
{
    if (number == 1252 || number <= 0)
        return windows1252();
    static QMutex mutex;
    static std::map<int, std::unique_ptr<CodePage>> pages;
    QMutexLocker lock(&mutex);
    auto it = pages.find(number);
    // A null entry records a page that was tried and found unavailable, so the codec lookup and
    // the warning happen once per number.
    if (it != pages.end())
        return it->second ? it->second.get() : windows1252();
    QByteArray name = codecNameFor(number);
    if (!QStringDecoder(name.constData()).isValid()) {
        qCWarning(lcText) << "code page" << number << "is not available; reading it as 1252";
        pages.emplace(number, nullptr);
        return windows1252();
    }
    auto page = std::make_unique<CodePage>(number, std::move(name));
    // Taken before the move below, which leaves `page` empty.
    const CodePage *p = page.get();
    pages.emplace(number, std::move(page));
    return p;
}

// An unlisted charset is treated like 0, 1 and 2. For example, \fcharset204 gives 1251 whatever
// `ansiCodePage` is, while an unknown 99 gives `ansiCodePage`.
int codePageForCharset(int charset, int ansiCodePage)
{
    switch (charset) {
    case 0: case 1: case 2: return ansiCodePage;
    case 77: return 10000;
    case 78: return 10001;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return ansiCodePage;
    }
}

int windows1252Byte(char16_t c)
{
    if (c >= 0xA0 && c <= 0xFF)
        return c;
    // The index is the offset from 0x80: U+2019 is entry 18, so it gives 0x92. C1 controls are
    // excluded because they only fill undefined slots in the table; U+0081 therefore gives -1.
    for (int i = 0; i < 32; ++i)
        if (cp1252High[i] == c && !(c >= 0x80 && c <= 0x9F))
            return 0x80 + i;
    return -1;
}

} // namespace platform::codepage
