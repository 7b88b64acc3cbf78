// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/textsearch.h"

#include <QList>

namespace KTTextSearch {

namespace {

// `text` decomposed for compatibility (width and ligature forms fold too), without combining marks,
// case-folded; `origins` gets, for each folded code unit, the index of the character it came from.
QString folded(const QString &text, QList<qsizetype> *origins)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text.at(i).unicode();
        // Plain ASCII needs no decomposition: the common case stays cheap over long notes.
        if (c < 0x80) {
            result += QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
            if (origins)
                origins->append(i);
            ++i;
            continue;
        }
        const qsizetype units = (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ? 2 : 1;
        const QString decomposed = text.mid(i, units).normalized(QString::NormalizationForm_KD);
        for (qsizetype j = 0; j < decomposed.size();) {
            const qsizetype n = (decomposed.at(j).isHighSurrogate() && j + 1 < decomposed.size()) ? 2 : 1;
            const QString piece = decomposed.mid(j, n);
            j += n;
            const char32_t pc = piece.size() == 2 ? QChar::surrogateToUcs4(piece.at(0), piece.at(1)) : piece.at(0).unicode();
            if (QChar::category(pc) == QChar::Mark_NonSpacing)
                continue;
            const QString lower = piece.toCaseFolded();
            result += lower;
            if (origins)
                for (qsizetype k = 0; k < lower.size(); ++k)
                    origins->append(i);
        }
        i += units;
    }
    return result;
}

} // namespace

std::optional<platform::TextRange> rangeOfString(const QString &text, const QString &needle)
{
    const QString foldedNeedle = folded(needle, nullptr);
    if (foldedNeedle.isEmpty())
        return std::nullopt;
    QList<qsizetype> origins;
    const QString haystack = folded(text, &origins);
    const qsizetype at = haystack.indexOf(foldedNeedle);
    if (at < 0)
        return std::nullopt;
    const qsizetype first = origins.at(at);
    const qsizetype lastOrigin = origins.at(at + foldedNeedle.size() - 1);
    // The match ends after the whole character its last folded unit came from.
    qsizetype end = lastOrigin + 1;
    if (text.at(lastOrigin).isHighSurrogate() && end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    // Combining marks that followed the last matched letter belong to it.
    while (end < text.size() && text.at(end).category() == QChar::Mark_NonSpacing)
        ++end;
    return platform::TextRange{first, end - first};
}

} // namespace KTTextSearch
