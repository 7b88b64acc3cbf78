// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktnotetextview.h"

#include "platform/data/userdefaults.h"
#include "preferences/base/settings.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

KTNoteTextView::KTNoteTextView(QWidget *parent)
    : GraphicResizableTextView(parent), m_highlighter(new NoteTextHighlighter(this))
{
    const platform::UserDefaults &defaults = Settings::shared().defaults();
    if (defaults.contains(SpellCheckingKey))
        m_settings.continuousSpellChecking = defaults.boolForKey(SpellCheckingKey);
    m_highlighter->setEnabled(m_settings.continuousSpellChecking);
}

KTNoteTextView::~KTNoteTextView() = default;

void KTNoteTextView::setTextChecking(const TextCheckingSettings &settings)
{
    m_settings = settings;
    m_highlighter->setEnabled(settings.continuousSpellChecking);
}

void KTNoteTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    Settings::shared().defaults().setBool(enabled, SpellCheckingKey);
    m_settings.continuousSpellChecking = enabled;
    m_highlighter->setEnabled(enabled);
}

void KTNoteTextView::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (isReadOnly() || !plainKey || typed.size() != 1) {
        GraphicResizableTextView::keyPressEvent(event);
        return;
    }
    const QChar c = typed.front();
    QTextCursor cursor = textCursor();
    const bool endsWord = c.isSpace() || c == u'\r' || c == u'\n' || QStringLiteral(",;!?)").contains(c);
    if (m_settings.automaticLinkDetection && endsWord && !cursor.hasSelection())
        TextSubstitution::detectLinkBefore(cursor);
    if (endsWord && !cursor.hasSelection() && cursor.charFormat().isAnchor() && c != u'\r' && c != u'\n') {
        // The word ending here ends the link too: what follows is ordinary text.
        QTextCharFormat plain = cursor.charFormat();
        plain.clearProperty(QTextFormat::IsAnchor);
        plain.clearProperty(QTextFormat::AnchorHref);
        cursor.insertText(typed, plain);
        setTextCursor(cursor);
        event->accept();
        return;
    }

    const QTextBlock block = cursor.block();
    const int relative = cursor.selectionStart() - block.position();
    const QChar previous = relative > 0 ? block.text().at(relative - 1) : QChar();
    if (m_settings.automaticQuoteSubstitution && (c == u'"' || c == u'\'')) {
        cursor.insertText(TextSubstitution::smartQuote(c, previous));
        setTextCursor(cursor);
        event->accept();
        return;
    }
    if (m_settings.automaticDashSubstitution && c == u'-' && previous == u'-' && !cursor.hasSelection()) {
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("\u2014"));
        setTextCursor(cursor);
        event->accept();
        return;
    }
    GraphicResizableTextView::keyPressEvent(event);
}
