// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfreader.h"

#include "platform/text/rtfreaderstate.h"
#include "platform/text/textlog.h"

namespace platform {

namespace rtf {

using codepage::CodePage;

bool Reader::fail(const QString &message)
{
    if (!m_failed) {
        m_failed = true;
        m_error = QStringLiteral("%1 (at byte %2)").arg(message).arg(m_p - m_data.constData());
    }
    return false;
}

std::optional<RichTextDocument> Reader::read(QString *error)
{
    auto done = [&]() -> std::optional<RichTextDocument> {
        qCWarning(lcText).noquote() << "cannot read RTF:" << m_error;
        if (error)
            *error = m_error;
        return std::nullopt;
    };
    if (m_data.size() > m_limits.maxRtfBytes) {
        fail(QStringLiteral("file too large (%1 bytes)").arg(m_data.size()));
        return done();
    }
    // A UTF-8 byte order mark and leading white space are tolerated.
    if (m_end - m_p >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF)
        m_p += 3;
    while (m_p < m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\r' || *m_p == '\n'))
        ++m_p;
    if (m_end - m_p < 5 || std::string_view(m_p, 5) != "{\\rtf") {
        fail(QStringLiteral("not RTF"));
        return done();
    }
    m_stack.reserve(64);
    m_builder.setAttributesUnique();
    // Text is rarely more characters than the file has bytes; a file that is mostly a skipped
    // picture must not reserve its size in text, so the guess stops at 16 Mi and grows from there.
    if (!m_textless)
        m_builder.reserve(std::min<qsizetype>({m_data.size(), m_limits.maxTextLength, qsizetype(16) << 20}));

    while (m_p < m_end) {
        const uchar c = uchar(*m_p);
        if (plainTable[c]) {
            const char *q = scanPlain(m_p + 1, m_end);
            // Most spans are a few words of the body between two words: gathered here, the
            // rest (long spans, tables, skipped bytes, the limits) by plainSpan().
            const GroupState &g = top();
            const qsizetype length = q - m_p;
            if (m_ucSkip == 0 && m_pendingLead < 0 && g.dest == Dest::Body && !g.skipText && !m_textless
                && length < 64
                && m_builder.length() + qsizetype(m_pendingText.size()) + length <= m_limits.maxTextLength) [[likely]]
                m_pendingText.appendLatin1(m_p, q, m_end);
            else
                plainSpan(m_p, q);
            m_p = q;
            if (m_failed)
                return done();
            continue;
        }
        ++m_p;
        bool ok = true;
        switch (c) {
        case '{':
            ok = openGroup();
            break;
        case '}':
            ok = closeGroup();
            break;
        case '\\':
            ok = controlWords();
            break;
        case '\r':
        case '\n':
            break;
        default:
            if (m_stack.empty()) {
                ok = fail(QStringLiteral("text outside the document group"));
                break;
            }
            if (!consumeSkip())
                textByte(c);
            break;
        }
        if (!ok || m_failed)
            return done();
        if (m_stack.empty()) {
            // The document group has closed: anything after it is not part of the document.
            m_doc.text = m_builder.take();
            return std::move(m_doc);
        }
    }
    fail(QStringLiteral("unexpected end of file with %1 groups open").arg(m_stack.size()));
    return done();
}

bool Reader::openGroup()
{
    if (!flushText())
        return false;
    flushLead();
    m_ucSkip = 0;
    m_star = false;
    if (int(m_stack.size()) >= m_limits.maxGroupDepth)
        return fail(QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth));
    if (m_stack.empty()) {
        GroupState g;
        g.para = &m_defaultPara;
        g.codePage = CodePage::windows1252();
        m_stack.push_back(std::move(g));
        return true;
    }
    const bool uprChild = top().isUpr;
    m_stack.push_back(top());
    GroupState &g = top();
    g.ownsPara = false;
    g.sink = -1;
    g.skipText = false;
    g.isField = false;
    g.isUpr = false;
    g.fieldLink = -1;
    if (uprChild) {
        // {\upr{ansi text}{\*\ud{unicode text}}}: keep only the Unicode alternative.
        if (!(m_end - m_p >= 5 && std::string_view(m_p, 5) == "\\*\\ud"
              && (m_end - m_p == 5 || !isLetter(m_p[5])))) {
            g.dest = Dest::Skip;
            return skipGroup();
        }
    }
    return true;
}

bool Reader::closeGroup()
{
    if (!flushText())
        return false;
    flushLead();
    m_ucSkip = 0;
    m_star = false;
    if (m_stack.empty())
        return fail(QStringLiteral("unbalanced closing brace"));
    if (m_stack.size() == 1)
        endParagraph(true);
    // What the closing group's state still decides, read in place rather than copied out.
    releasePara(m_stack.back());
    const Dest closingDest = m_stack.back().dest;
    const bool closesSink = m_stack.back().sink >= 0;
    m_stack.pop_back();
    m_dirty = true;
    if (closingDest == Dest::FontTable && (m_stack.empty() || top().dest != Dest::FontTable))
        finishFontEntry();
    if (closesSink) {
        Sink sink = std::move(m_sinks.back());
        m_sinks.pop_back();
        finishSink(sink);
        // The next sink writes into this one's room: a note makes one for every link's field.
        if (sink.text.isDetached()) {
            sink.text.resize(0);
            m_spareSinkText = std::move(sink.text);
        }
    }
    return !m_failed;
}

// Skips the rest of the current group without interpreting it, honouring \bin and escapes.
bool Reader::skipGroup()
{
    int depth = 1;
    const int base = int(m_stack.size());
    while ((m_p = scanToStructure(m_p, m_end)) < m_end) {
        const char c = *m_p++;
        if (c == '{') {
            if (base + depth >= m_limits.maxGroupDepth)
                return fail(QStringLiteral("groups nested deeper than %1").arg(m_limits.maxGroupDepth));
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return closeGroup();
        } else if (c == '\\' && m_p < m_end) {
            if (!isLetter(*m_p)) {
                ++m_p;
                continue;
            }
            const char *w = m_p;
            while (m_p < m_end && isLetter(*m_p))
                ++m_p;
            if (m_p - w == 3 && std::string_view(w, 3) == "bin") {
                qint64 n = 0;
                bool neg = m_p < m_end && *m_p == '-';
                if (neg)
                    ++m_p;
                while (m_p < m_end && isDigit(*m_p) && n <= m_limits.maxBinaryBytes)
                    n = n * 10 + (*m_p++ - '0');
                if (m_p < m_end && *m_p == ' ')
                    ++m_p;
                if (neg)
                    n = 0;
                if (n > m_limits.maxBinaryBytes || n > m_end - m_p)
                    return fail(QStringLiteral("\\bin%1 reaches past the limit or the file").arg(n));
                m_p += n;
            }
        }
    }
    return fail(QStringLiteral("unexpected end of file inside a skipped group"));
}

bool Reader::controlWords()
{
    // Words follow words more often than not: the next one is read here, not after another turn
    // of the caller's loop. Short words that change nothing or only the characters' format are
    // acted on here; the rest go the general way. The document group is open: read() stops
    // when it closes.
    const char *const end = m_end;
    for (;;) {
        const char *p = m_p;
        TinyWord w;
        if (end - p >= ShortWordRoom && lexTinyWord(p, w)) [[likely]] {
            m_p = w.next;
            const Word word = lookupTinyWord(w.key);
            bool done = false;
            if (!m_star && m_ucSkip == 0) [[likely]] {
                GroupState &g = top();
                if (word == Word::Unknown) {
                    // Most words of a file that other programs wrote mean nothing here: they only
                    // end a pending lead byte.
                    done = g.dest != Dest::InfoTime;
                    if (done)
                        flushLead();
                } else if (isCharacterWord(word)) {
                    if (formatsCharacters(g.dest)) {
                        flushLead();
                        if (!flushText())
                            return false;
                        characterWord(word, w.hasParam(), w.param());
                        done = true;
                    }
                } else if (word == Word::U) {
                    // Every non-ASCII character of a note is \uc0\uN.
                    if (g.dest == Dest::Body) {
                        bodyUnicode(g, w.param());
                        if (m_failed)
                            return true;
                        done = true;
                    }
                } else if (word == Word::Uc) {
                    done = g.dest != Dest::InfoTime;
                    if (done) {
                        flushLead();
                        // Nearly always \uc0 or \uc1: one digit, read as it is.
                        g.unicodeSkip = w.digitCount == 1 && !w.negative ? *w.digits - '0'
                                                                          : std::clamp(w.param(), 0, 16);
                        // Its \uN follows: read here, without another turn of the loop.
                        const char *q = m_p;
                        TinyWord u;
                        if (g.dest == Dest::Body && end - q > ShortWordRoom && q[0] == '\\' && q[1] == 'u'
                            && lexTinyWord(q + 1, u) && u.length == 1 && u.hasParam()) {
                            m_p = u.next;
                            bodyUnicode(g, u.param());
                            if (m_failed)
                                return true;
                        }
                    }
                }
            }
            if (!done) {
                if (!actOnWord(word, std::string_view(p, w.length), w.hasParam(), w.param()))
                    return false;
                if (m_failed || m_stack.empty())
                    return true;
            }
        } else {
            if (!controlWord())
                return false;
            if (m_failed || m_stack.empty())
                return true;
        }
        p = m_p;
        if (p >= end || *p != '\\')
            return true;
        m_p = p + 1;
    }
}

bool Reader::controlWord()
{
    if (m_end - m_p >= ShortWordRoom && isLetter(*m_p)) [[likely]] {
        ShortWord w;
        if (lexShortWord(m_p, m_end, w)) {
            const char *name = m_p;
            m_p = w.next;
            const Word word = lookupWord(w.name);
            // Most words of a file that other programs wrote mean nothing here: they only end
            // a pending lead byte.
            if (!m_star && m_ucSkip == 0 && !m_stack.empty()) {
                GroupState &g = top();
                if (word == Word::Unknown && g.dest != Dest::InfoTime) {
                    flushLead();
                    return true;
                }
                // Every non-ASCII character of a note is \uc0\uN.
                if (word == Word::Uc && g.dest != Dest::InfoTime) {
                    flushLead();
                    g.unicodeSkip = std::clamp(w.param, 0, 16);
                    return true;
                }
                if (word == Word::U && g.dest == Dest::Body) {
                    bodyUnicode(g, w.param);
                    return true;
                }
                if (isCharacterWord(word) && formatsCharacters(g.dest)) {
                    flushLead();
                    return flushText() && characterWord(word, w.hasParam, w.param);
                }
            }
            return actOnWord(word, std::string_view(name, w.length), w.hasParam, w.param);
        }
    }
    if (m_p >= m_end)
        return fail(QStringLiteral("file ends after a backslash"));
    if (!isLetter(*m_p))
        return controlSymbol();
    // A local cursor: the member would be stored back on every byte.
    const char *p = m_p;
    const char *const end = m_end;
    const char *w = p;
    p = scanLetters(p, end);
    const std::string_view name(w, size_t(std::min<qsizetype>(p - w, 64)));
    const size_t length = size_t(p - w);
    bool hasParam = false;
    int param = 0;
    if (p < end && (*p == '-' || isDigit(*p))) {
        bool negative = *p == '-';
        if (negative)
            ++p;
        int64_t v = 0;
        p = scanNumber(p, end, v);
        param = int(negative ? -v : v);
        hasParam = true;
    }
    if (p < end && *p == ' ')
        ++p;
    m_p = p;
    const Word word = length > PackedName::MaxLength ? Word::Unknown : lookupWord(PackedName::at(w, length, end));
    return actOnWord(word, name, hasParam, param);
}

bool Reader::actOnWord(Word word, std::string_view name, bool hasParam, int param)
{
    if (m_stack.empty())
        return fail(QStringLiteral("control word outside the document group"));
    // The fallback characters after \uN are skipped, control words counting as one each; \bin
    // data must still be stepped over.
    if (m_ucSkip > 0 && word != Word::Bin) {
        --m_ucSkip;
        return true;
    }
    if (word != Word::U)
        flushLead();
    const bool star = m_star;
    m_star = false;
    GroupState &g = top();
    if (g.dest == Dest::InfoTime) [[unlikely]] {
        keepTimeWord(name, hasParam, param);
        return true;
    }
    // Words that change nothing keep the gathered text; every other one may change its
    // attributes or destination, so the text goes first.
    if (word == Word::Unknown && !star)
        return true;
    // Every non-ASCII character of a note is \uc0\uN: those two words skip the dispatch.
    if (word == Word::Uc) {
        g.unicodeSkip = std::clamp(param, 0, 16);
        return true;
    }
    if (word == Word::U && g.dest == Dest::Body) {
        bodyUnicode(g, param);
        return true;
    }
    if (!flushText())
        return false;
    if (word == Word::Unknown) {
        setDest(Dest::Skip);
        return skipGroup();
    }
    // The words of formatting, most of a file's words, go straight to their handlers.
    if (!isTableDest(g.dest)) {
        if (isCharacterWord(word))
            return characterWord(word, hasParam, param);
        if (isParagraphWord(word))
            return paragraphWord(word, param);
    }
    return handleWord(word, name, hasParam, param);
}

void Reader::keepTimeWord(std::string_view name, bool hasParam, int param)
{
    // Date fields keep their control words as they are.
    Sink &sink = m_sinks.back();
    if (sink.raw.size() < 256)
        sink.raw += '\\' + QByteArray(name.data(), qsizetype(name.size())) + (hasParam ? QByteArray::number(param) : QByteArray());
}

bool Reader::controlSymbol()
{
    const char c = *m_p++;
    if (c == '\'') {
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            if (m_p >= m_end)
                return fail(QStringLiteral("file ends inside \\'hh"));
            const char h = *m_p;
            const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            if (d < 0)
                return true; // a broken escape is dropped
            value = value * 16 + d;
            ++m_p;
        }
        if (consumeSkip())
            return true;
        if (!m_stack.empty() && top().dest == Dest::FontTable) {
            // An escaped byte in a font name is part of the name, even a ';'.
            if (m_currentFont >= 0 && m_fonts[m_currentFont].pendingBytes.size() < 1024)
                m_fonts[m_currentFont].pendingBytes.append(char(value));
            return true;
        }
        textByte(uchar(value));
        return true;
    }
    if (c == '*') {
        m_star = true;
        return true;
    }
    if (consumeSkip())
        return true;
    flushLead();
    switch (c) {
    case '\\':
    case '{':
    case '}':
        emitChar(char16_t(c));
        break;
    case '~':
        emitChar(0x00A0);
        break;
    case '-':
        emitChar(0x00AD);
        break;
    case '_':
        emitChar(0x2011);
        break;
    case '\n':
    case '\r':
        emitChar(u'\n');
        endParagraph();
        break;
    case '\t':
        emitChar(u'\t');
        break;
    default:
        break; // \| \: and the like mark up indexes and formulas
    }
    return true;
}

void Reader::setDest(Dest d)
{
    top().dest = d;
    m_dirty = true;
    // A table met inside the text changes fonts or colours that made attributes refer to.
    if (d == Dest::FontTable || d == Dest::ColorTable || d == Dest::ExpandedColorTable)
        forgetAttributes();
}

void Reader::openSink(Dest d, QByteArray keyword)
{
    GroupState &g = top();
    g.dest = d;
    g.sink = int(m_sinks.size());
    m_sinks.push_back(Sink{d, std::move(keyword), std::exchange(m_spareSinkText, QString()), {}, 0, 0});
}

ParaState &Reader::mutablePara()
{
    GroupState &g = top();
    if (!g.ownsPara) {
        g.para = copyPara(*g.para);
        g.ownsPara = true;
    }
    g.para->resolved.reset();
    m_dirty = true;
    return *g.para;
}

ParaState *Reader::copyPara(const ParaState &from)
{
    if (m_spareParas.empty()) {
        m_paras.push_back(std::make_unique<ParaState>(from));
        return m_paras.back().get();
    }
    ParaState *p = m_spareParas.back();
    m_spareParas.pop_back();
    *p = from;
    return p;
}

void Reader::releasePara(GroupState &g)
{
    if (g.ownsPara) {
        m_spareParas.push_back(g.para);
        g.ownsPara = false;
    }
}

void Reader::plainSpan(const char *from, const char *to)
{
    if (m_stack.empty()) {
        fail(QStringLiteral("text outside the document group"));
        return;
    }
    while (from < to && m_ucSkip > 0) {
        ++from;
        --m_ucSkip;
    }
    if (from < to && m_pendingLead >= 0)
        textByte(uchar(*from++));
    if (from >= to)
        return;
    GroupState &g = top();
    switch (g.dest) {
    case Dest::Body: {
        if (g.skipText || m_textless)
            return;
        const size_t pending = m_pendingText.size();
        if (m_builder.length() + qsizetype(pending) + (to - from) > m_limits.maxTextLength) {
            fail(QStringLiteral("text longer than %1 characters").arg(m_limits.maxTextLength));
            return;
        }
        // Short spans join the gathered characters, so that a run costs one append; a long one
        // alone goes straight into the text.
        if (pending == 0 && to - from >= 64) {
            m_builder.append(QLatin1StringView(from, to - from), runAttributes());
            if (m_builder.runCount() > m_limits.maxRuns)
                fail(QStringLiteral("more than %1 runs").arg(m_limits.maxRuns));
            return;
        }
        m_pendingText.appendLatin1(from, to, m_end);
        return;
    }
    case Dest::AttachmentName:
        m_sinks.back().raw.append(from, to - from);
        return;
    case Dest::FontTable:
    case Dest::ColorTable:
    case Dest::ExpandedColorTable:
        for (const char *c = from; c < to; ++c)
            textByte(uchar(*c));
        return;
    default:
        if (isTextDest(g.dest) && !m_sinks.empty())
            m_sinks.back().text.append(QLatin1StringView(from, to - from));
        return;
    }
}

void Reader::textByte(uchar b)
{
    GroupState &g = top();
    switch (g.dest) {
    case Dest::FontTable:
        if (b == ';') {
            finishFontEntry();
        } else if (m_currentFont >= 0) {
            FontEntry &e = m_fonts[m_currentFont];
            if (e.pendingBytes.size() < 1024)
                e.pendingBytes.append(char(b));
        }
        return;
    case Dest::ColorTable:
        if (b == ';')
            finishColorEntry(false);
        return;
    case Dest::ExpandedColorTable:
        if (b == ';')
            finishColorEntry(true);
        return;
    case Dest::AttachmentName:
        m_sinks.back().raw.append(char(b));
        return;
    default:
        break;
    }
    if (b < 0x80 && m_pendingLead < 0) {
        // A list level's text counts its length and places its numbers in control bytes.
        if (b >= 0x20 || b == '\t' || g.dest == Dest::LevelText)
            emitChar(b);
        return;
    }
    if (m_pendingLead >= 0) {
        const QString pair = m_leadPage->decodePair(uchar(m_pendingLead), b);
        m_pendingLead = -1;
        emitString(pair);
        return;
    }
    const CodePage *page = g.codePage;
    if (page->isLeadByte(b)) {
        m_pendingLead = b;
        m_leadPage = page;
        return;
    }
    emitChar(page->character(b));
}

const AttributesPtr &Reader::runAttributes()
{
    if (!m_dirty && m_current)
        return *m_current;
    GroupState &g = top();
    if (!g.para->resolved)
        resolveParagraph(*g.para);
    const ParagraphStyle *style = g.para->resolved.get();
    const size_t slot = recentSlot(g.chars, style);
    const RecentAttributes &r = m_recent[slot];
    if (r.attributes && r.key.style == style && r.key.chars == g.chars) {
        m_dirty = false;
        m_current = &r.attributes;
        return r.attributes;
    }
    return rememberAttributes(slot);
}

const AttributesPtr &Reader::rememberAttributes(size_t slot)
{
    const AttributesPtr &a = currentAttributes();
    const GroupState &g = top();
    RecentAttributes &r = m_recent[slot];
    r = {AttributeKey{g.chars, g.para->resolved.get()}, a};
    m_current = &r.attributes;
    return r.attributes;
}

void Reader::endParagraph(bool atEnd)
{
    if (!flushText())
        return;
    // A paragraph ends only where its end character reached the text: one dropped (inside an
    // attachment's holder group) ends nothing, or one paragraph would carry two styles.
    if (m_stack.empty() || (!atEnd && (top().dest != Dest::Body || top().skipText))
        || m_builder.length() == m_paragraphStart)
        return;
    m_builder.setParagraphStyle(m_paragraphStart, resolveParagraph(*top().para));
    m_paragraphStart = m_builder.length();
}

void Reader::emitString(QStringView s)
{
    GroupState &g = top();
    if (g.dest == Dest::Body) {
        if (g.skipText || m_textless)
            return;
        if (m_builder.length() + qsizetype(m_pendingText.size()) + s.size() > m_limits.maxTextLength) {
            fail(QStringLiteral("text longer than %1 characters").arg(m_limits.maxTextLength));
            return;
        }
        m_pendingText.append(s.utf16(), size_t(s.size()));
    } else if (g.dest == Dest::AttachmentName) {
        m_sinks.back().raw.append(s.toUtf8());
    } else if (g.dest == Dest::FontTable) {
        if (m_currentFont >= 0) {
            FontEntry &e = m_fonts[m_currentFont];
            decodeFontBytes(e);
            if (e.name.size() < 1024)
                e.name.append(s);
        }
    } else if (isTextDest(g.dest) && !m_sinks.empty()) {
        m_sinks.back().text.append(s);
    }
}

void Reader::emitChar(char16_t c)
{
    const GroupState &g = top();
    if (g.dest == Dest::Body && m_textless)
        return;
    if (g.dest == Dest::Body && !g.skipText
        && m_builder.length() + qsizetype(m_pendingText.size()) < m_limits.maxTextLength) {
        *m_pendingText.extend(1) = c;
        return;
    }
    emitString(QStringView(&c, 1));
}

bool Reader::appendPendingText()
{
    m_builder.append(QStringView(m_pendingText.data(), qsizetype(m_pendingText.size())), runAttributes());
    m_pendingText.clear();
    if (m_builder.runCount() > m_limits.maxRuns)
        return fail(QStringLiteral("more than %1 runs").arg(m_limits.maxRuns));
    return true;
}

} // namespace rtf

std::optional<RichTextDocument> readRtf(const QByteArray &data, const RtfReadOptions &options, QString *error)
{
    rtf::Reader reader(data, options);
    return reader.read(error);
}

} // namespace platform
