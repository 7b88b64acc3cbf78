// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktnotetextview.h"

#include "platform/data/bundle.h"
#include "settings/settings.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

QString localized(const char *key)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), QString::fromLatin1(key));
}

/// Suggestions shown at most in the menu.
constexpr int MaxSuggestions = 8;
/// Font sizes Bigger and Smaller stop at.
constexpr double LargestStep = 60.0;
constexpr double SmallestStep = 6.0;

} // namespace

// A stored switch overrides the default in TextCheckingSettings; when none is stored the default
// stands. From here on the highlighter is enabled exactly when m_settings.continuousSpellChecking
// is set, and whatever changes that field has to keep the two in step.
KTNoteTextView::KTNoteTextView(QWidget *parent)
    : GraphicResizableTextView(parent), m_highlighter(new NoteTextHighlighter(this))
{
    if (const std::optional<bool> stored = Settings::shared().spellCheckingSwitch())
        m_settings.continuousSpellChecking = *stored;
    m_highlighter->setEnabled(m_settings.continuousSpellChecking);
}

KTNoteTextView::~KTNoteTextView() = default;

// Affects this view alone: nothing is written to the shared settings, unlike in
// setContinuousSpellCheckingEnabled.
void KTNoteTextView::setTextChecking(const TextCheckingSettings &settings)
{
    m_settings = settings;
    m_highlighter->setEnabled(settings.continuousSpellChecking);
}

// Also stores the choice in the shared settings, where the constructor of the next view picks it
// up.
void KTNoteTextView::setContinuousSpellCheckingEnabled(bool enabled)
{
    Settings::shared().setSpellCheckingSwitch(enabled);
    m_settings.continuousSpellChecking = enabled;
    m_highlighter->setEnabled(enabled);
}

// A key passes through stages: the Ctrl shortcuts, then a hand-over to the base class for whatever
// is not one plain character, then the corrections a typed character sets off. At the end the base
// class inserts the character, unless a branch has already put something in its place. Correction
// and link detection look at the word before the cursor, so they must run before the character
// goes in.
void KTNoteTextView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!isReadOnly() && mods & Qt::ControlModifier && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
        const bool shift = mods & Qt::ShiftModifier;
        const int key = event->key();
        if (key == Qt::Key_T && !shift) {
            showFonts();
            event->accept();
            return;
        }
        if (key == Qt::Key_C && shift) {
            showColors();
            event->accept();
            return;
        }
        // Shift is not tested here, unlike for the other shortcuts: on many keyboards plus is
        // typed as Shift with the equals key, and either way the key means Bigger.
        if (key == Qt::Key_Plus || key == Qt::Key_Equal) {
            makeBigger();
            event->accept();
            return;
        }
        if (key == Qt::Key_Minus && !shift) {
            makeSmaller();
            event->accept();
            return;
        }
    }
    const QString typed = event->text();
    // Shift is left out of the mask because it is part of ordinary typing, as for capitals and the
    // double quote.
    const bool plainKey = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Arrows and other keys without text go straight to the base class, as does text of more than
    // one UTF-16 unit, such as an emoji.
    if (isReadOnly() || !plainKey || typed.size() != 1) {
        GraphicResizableTextView::keyPressEvent(event);
        return;
    }
    const QChar c = typed.front();
    // Smart quotes and dashes go in here: after a checkbox, in the text's font too.
    if (c.isPrint())
        keepTypingOutOfCheckboxFont();
    QTextCursor cursor = textCursor();
    // A full stop is not among the word ends, so typing "example.com" does not cut the word at its
    // dot.
    const bool endsWord = c.isSpace() || c == u'\r' || c == u'\n' || QStringLiteral(",;!?)").contains(c);
    // Replacing the word goes through another cursor, but the document moves this one along with
    // the edit, so it still stands at the end of the word for the checks below.
    if (m_settings.automaticSpellingCorrection && endsWord && !cursor.hasSelection())
        correctWordBefore(cursor);
    if (m_settings.automaticLinkDetection && endsWord && !cursor.hasSelection())
        TextSubstitution::detectLinkBefore(cursor);
    // A line end is excluded and takes the path to the base class at the bottom, which starts the
    // new paragraph.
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
    // With a selection, the character before its start counts, since the typed one replaces the
    // selection. For a block at 40 and a selection from 43, `relative` is 3 and `previous` is the
    // block's character 2. At the start of a block it is a null QChar.
    const int relative = cursor.selectionStart() - block.position();
    const QChar previous = relative > 0 ? block.text().at(relative - 1) : QChar();
    if (m_settings.automaticQuoteSubstitution && (c == u'"' || c == u'\'')) {
        cursor.insertText(TextSubstitution::smartQuote(c, previous));
        setTextCursor(cursor);
        event->accept();
        return;
    }
    if (m_settings.automaticDashSubstitution && c == u'-' && previous == u'-' && !cursor.hasSelection()) {
        // Takes in the hyphen already in the text, so that the em dash replaces it; the hyphen
        // just typed is never inserted.
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
        cursor.insertText(QStringLiteral("\u2014"));
        setTextCursor(cursor);
        event->accept();
        return;
    }
    GraphicResizableTextView::keyPressEvent(event);
}

// ---- Fonts and colours

void KTNoteTextView::applyFont(const QFont &chosen, const QFont &shown)
{
    // Only what differs between the font the panel first showed and the one picked goes into the
    // change. Going from 12 to 14 points over a selection with some bold words therefore resizes
    // all of it and leaves the bold words bold.
    QTextCharFormat change;
    if (chosen.family() != shown.family())
        change.setFontFamilies({chosen.family()});
    // pointSizeF() is -1 for a font sized in pixels; 12 points is used then.
    if (chosen.pointSizeF() != shown.pointSizeF())
        change.setFontPointSize(chosen.pointSizeF() > 0 ? chosen.pointSizeF() : 12);
    if (chosen.weight() != shown.weight())
        change.setFontWeight(chosen.weight());
    if (chosen.italic() != shown.italic())
        change.setFontItalic(chosen.italic());
    if (chosen.underline() != shown.underline())
        change.setFontUnderline(chosen.underline());
    if (chosen.strikeOut() != shown.strikeOut())
        change.setFontStrikeOut(chosen.strikeOut());
    if (change.properties().isEmpty())
        return;
    QTextCursor c = textCursor();
    // Without a selection the merged format is kept in this copy of the cursor, for the text typed
    // next, so the cursor must be put back into the view to take effect.
    c.mergeCharFormat(change);
    setTextCursor(c);
}

void KTNoteTextView::applyTextColor(const QColor &color)
{
    // An invalid colour is what a cancelled colour dialog gives; it changes nothing.
    if (!color.isValid())
        return;
    QTextCharFormat change;
    change.setForeground(color);
    QTextCursor c = textCursor();
    c.mergeCharFormat(change);
    setTextCursor(c);
}

void KTNoteTextView::makeBigger() { changeFontSize(1.0, LargestStep); }

void KTNoteTextView::makeSmaller() { changeFontSize(-1.0, SmallestStep); }

// The sign of `step` gives the direction, and `limit` stops further steps without pulling a size
// back. Under Bigger, with a limit of 60, 59.5 becomes 60.5, while 60 and 72 stay as they are.
void KTNoteTextView::changeFontSize(double step, double limit)
{
    const auto stepped = [&](double size) {
        // A format that sets no size reports 0, so stepping starts from the document's default
        // font.
        if (size <= 0)
            size = document()->defaultFont().pointSizeF();
        return step > 0 ? (size < limit ? size + step : size) : (size > limit ? size + step : size);
    };
    QTextCursor c = textCursor();
    if (!c.hasSelection()) {
        // With nothing selected, only the format for the text typed next changes.
        QTextCharFormat format = c.charFormat();
        format.setFontPointSize(stepped(format.fontPointSize()));
        c.setCharFormat(format);
        setTextCursor(c);
        return;
    }
    // Run by run, so that each keeps its own size one step away; one undo step for all.
    const int from = c.selectionStart();
    const int to = c.selectionEnd();
    // The runs are gathered before anything is edited, because a format change can split or join
    // fragments and would upset the iteration.
    QList<std::pair<std::pair<int, int>, double>> runs;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Cuts the fragment to the selection: a fragment of 8 characters at 10, with a
            // selection from 12 to 30, gives 12 to 18.
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start < end)
                runs.append({{start, end}, stepped(fragment.charFormat().fontPointSize())});
        }
    }
    // Editing through a cursor of its own leaves the view's selection in place, so the command can
    // be repeated on it.
    QTextCursor edit(document());
    edit.beginEditBlock();
    for (const auto &[range, size] : runs) {
        edit.setPosition(range.first);
        edit.setPosition(range.second, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        change.setFontPointSize(size);
        edit.mergeCharFormat(change);
    }
    edit.endEditBlock();
}

// A panel takes the keyboard while it is open. The note's window is activated again and the text
// given the focus, so that typing goes on where it was.
void KTNoteTextView::takeKeyboardBack()
{
    if (QWidget *top = window()) {
        top->activateWindow();
        setFocus(Qt::OtherFocusReason);
    }
}

void KTNoteTextView::showFonts()
{
    if (isReadOnly())
        return;
    // charFormat() describes the character before the cursor. At the end of the selection that is
    // its last character; at the start it would be one outside it.
    QTextCursor probe = textCursor();
    if (probe.hasSelection())
        probe.setPosition(probe.selectionEnd());
    const QFont current = probe.charFormat().font();
    // Face, size and the underline and strikethrough effects; the colour has its own panel. What
    // the panel shows before any pick is the baseline: its lists round the font to what they hold.
    QPointer<QFontDialog> panel = new QFontDialog(this);
    panel->setWindowTitle(localized("Fonts"));
    panel->setCurrentFont(current);
    const QFont shown = panel->currentFont();
    const bool chosen = panel->exec() == QDialog::Accepted;
    // Gone with the view, which was closed meanwhile.
    if (!panel)
        return;
    const QFont font = panel->selectedFont();
    // The chosen font has been copied out, so the dialog can go now instead of staying until the
    // view is deleted.
    delete panel;
    if (chosen)
        applyFont(font, shown);
    takeKeyboardBack();
}

void KTNoteTextView::showColors()
{
    if (isReadOnly())
        return;
    QTextCursor probe = textCursor();
    if (probe.hasSelection())
        probe.setPosition(probe.selectionEnd());
    const QBrush brush = probe.charFormat().foreground();
    // Text without a colour of its own has an empty brush, whose colour would say nothing; the
    // dialog then starts on black.
    const QColor current = brush.style() == Qt::NoBrush ? QColor(Qt::black) : brush.color();
    // getColor() keeps its dialog to itself, so here the view is watched directly to learn whether
    // it went while the dialog was open.
    QPointer<KTNoteTextView> alive(this);
    const QColor color = QColorDialog::getColor(current, this, localized("Colors"));
    if (!alive)
        return;
    if (color.isValid())
        applyTextColor(color);
    takeKeyboardBack();
}

// ---- Spelling

std::optional<std::pair<int, int>> KTNoteTextView::misspelledWordAt(const QPoint &viewportPoint) const
{
    const int index = charIndexOn(viewportPoint);
    if (index < 0)
        return std::nullopt;
    const QTextBlock block = document()->findBlock(index);
    // The ranges are offsets within the block, while the answer is a document position and a
    // length. In a block at 100, a word at offset 5 with 4 characters is found for indexes 105 to
    // 108 and gives {105, 4}.
    const int relative = index - block.position();
    for (const auto &[start, length] : NoteTextHighlighter::misspelledRanges(block))
        if (relative >= start && relative < start + length)
            return std::pair{block.position() + start, length};
    return std::nullopt;
}

void KTNoteTextView::mouseMoveEvent(QMouseEvent *event)
{
    GraphicResizableTextView::mouseMoveEvent(event);
    // No lookup while a button is held, as during a drag, or while spell checking is off.
    if (event->buttons() != Qt::NoButton || !m_settings.continuousSpellChecking)
        return;
    // The word under the pointer is the likeliest to be asked for next: its guesses go first.
    const auto range = misspelledWordAt(event->position().toPoint());
    // Moves within one word end here, so guesses are requested once per word entered and not once
    // per mouse event. Leaving the word clears m_hoveredWord, and coming back asks again.
    if (range == m_hoveredWord)
        return;
    m_hoveredWord = range;
    if (range)
        if (SpellChecker *checker = SpellChecker::shared())
            checker->prefetchSuggestions({wordIn(*range)});
}

// The range is a document position and a length, as misspelledWordAt gives it, not a start and an
// end.
QString KTNoteTextView::wordIn(std::pair<int, int> range) const
{
    QTextCursor c(document());
    c.setPosition(range.first);
    c.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
    return c.selectedText();
}

// Serves both the guesses in the menu and automatic correction. The range is a position and a
// length, and the delegate is asked before anything changes; its refusal leaves text and cursor
// alone.
void KTNoteTextView::replaceWord(std::pair<int, int> range, const QString &word)
{
    if (isReadOnly())
        return;
    QTextCursor c(document());
    c.setPosition(range.first);
    c.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
    if (delegate() && !delegate()->textViewShouldChangeText(*this, range.first, range.second, word))
        return;
    QTextCursor format = c;
    // One past the start, charFormat() reads the word's first letter; at the start itself it would
    // read the text in front. The whole replacement takes that letter's format.
    format.setPosition(range.first + 1);
    c.insertText(word, format.charFormat());
    setTextCursor(c);
}

void KTNoteTextView::correctWordBefore(QTextCursor cursor)
{
    SpellChecker *checker = SpellChecker::shared();
    const QTextBlock block = cursor.block();
    const QString text = block.text();
    const int end = cursor.position() - block.position();
    int start = end;
    while (start > 0 && (text.at(start - 1).isLetter() || text.at(start - 1) == u'\''))
        --start;
    const QString word = text.mid(start, end - start);
    if (!checker || word.size() < 2 || checker->isCorrect(word))
        return;
    const QStringList guesses = checker->suggestions(word);
    if (!guesses.isEmpty())
        replaceWord({block.position() + start, end - start}, guesses.first());
}

// Adds nothing unless checking is on, a misspelled word lies under the point and there is a
// checker. The items are gathered first and inserted together, so that they keep their order ahead
// of the existing ones.
void KTNoteTextView::addSpellingItems(QMenu *menu, const QPoint &viewportPoint)
{
    const auto range = m_settings.continuousSpellChecking ? misspelledWordAt(viewportPoint) : std::nullopt;
    SpellChecker *checker = range ? SpellChecker::shared() : nullptr;
    if (!range || !checker)
        return;
    const QString word = wordIn(*range);
    // Null when the menu is empty, in which case insertActions() appends.
    QAction *before = menu->actions().value(0);
    QList<QAction *> items;
    const QStringList guesses = checker->suggestions(word);
    for (const QString &guess : guesses.mid(0, MaxSuggestions)) {
        auto *a = new QAction(guess, menu);
        QFont bold = a->font();
        bold.setBold(true);
        a->setFont(bold);
        connect(a, &QAction::triggered, this, [this, range = *range, guess] { replaceWord(range, guess); });
        items << a;
    }
    if (guesses.isEmpty()) {
        auto *none = new QAction(localized("No Guesses Found"), menu);
        none->setEnabled(false);
        items << none;
    }
    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    items << separator;
    auto *ignore = new QAction(localized("Ignore Spelling"), menu);
    // The checker is fetched again at the click, not captured. The text is rechecked afterwards
    // because the verdict on this word has just changed, here and for Learn Spelling.
    connect(ignore, &QAction::triggered, this, [this, word] {
        if (SpellChecker *s = SpellChecker::shared())
            s->ignoreWord(word);
        m_highlighter->recheck();
    });
    auto *learn = new QAction(localized("Learn Spelling"), menu);
    connect(learn, &QAction::triggered, this, [this, word] {
        if (SpellChecker *s = SpellChecker::shared())
            s->learnWord(word);
        m_highlighter->recheck();
    });
    auto *after = new QAction(menu);
    after->setSeparator(true);
    items << ignore << learn << after;
    menu->insertActions(before, items);
}

// The pointer to member lets one function serve all the toggles. Spell checking is the one setting
// that is also stored, so it takes the extra call; the others last only as long as this view.
void KTNoteTextView::setSetting(bool TextCheckingSettings::*field, bool on)
{
    TextCheckingSettings settings = m_settings;
    settings.*field = on;
    if (field == &TextCheckingSettings::continuousSpellChecking)
        setContinuousSpellCheckingEnabled(on);
    setTextChecking(settings);
}

void KTNoteTextView::addFontAndCheckingMenus(QMenu *menu)
{
    const bool editable = !isReadOnly();
    // The separator carrying the zoom mark is where the submenus go in. If none is found this
    // stays null and they are appended at the end.
    QAction *zoom = nullptr;
    for (QAction *a : menu->actions())
        if (a->data().toString() == ZoomMenuMark && a->isSeparator())
            zoom = a;
    QMenu *font = new QMenu(localized("Font"), menu);
    // keyPressEvent handles the same keys for fonts, colours, Bigger and Smaller by itself, so a
    // changed shortcut has to be changed in both places.
    font->addAction(localized("Show Fonts"), QKeySequence(Qt::CTRL | Qt::Key_T), this, &KTNoteTextView::showFonts);
    font->addAction(localized("Bold"), QKeySequence::Bold, this, [this] { toggleStyle(QKeySequence::Bold); });
    font->addAction(localized("Italic"), QKeySequence::Italic, this, [this] { toggleStyle(QKeySequence::Italic); });
    font->addAction(localized("Underline"), QKeySequence::Underline, this, [this] { toggleStyle(QKeySequence::Underline); });
    font->addSeparator();
    font->addAction(localized("Bigger"), QKeySequence(Qt::CTRL | Qt::Key_Plus), this, &KTNoteTextView::makeBigger);
    font->addAction(localized("Smaller"), QKeySequence(Qt::CTRL | Qt::Key_Minus), this, &KTNoteTextView::makeSmaller);
    font->addSeparator();
    font->addAction(localized("Show Colors"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), this, &KTNoteTextView::showColors);
    font->setEnabled(editable);

    const auto toggle = [this](QMenu *m, const char *title, bool TextCheckingSettings::*field) {
        QAction *a = m->addAction(localized(title));
        a->setCheckable(true);
        // Set before the signal is connected; the other way round, building the menu with an
        // option on would call setSetting and write the spell-checking switch again.
        a->setChecked(m_settings.*field);
        connect(a, &QAction::toggled, this, [this, field](bool on) { setSetting(field, on); });
        return a;
    };
    QMenu *spelling = new QMenu(localized("Spelling and Grammar"), menu);
    toggle(spelling, "Check Spelling While Typing", &TextCheckingSettings::continuousSpellChecking);
    // No grammar checker is installed on this desktop.
    toggle(spelling, "Check Grammar With Spelling", &TextCheckingSettings::grammarChecking)->setEnabled(false);
    toggle(spelling, "Correct Spelling Automatically", &TextCheckingSettings::automaticSpellingCorrection);

    QMenu *substitutions = new QMenu(localized("Substitutions"), menu);
    toggle(substitutions, "Smart Copy/Paste", &TextCheckingSettings::smartInsertDelete)->setEnabled(false);
    toggle(substitutions, "Smart Quotes", &TextCheckingSettings::automaticQuoteSubstitution);
    toggle(substitutions, "Smart Dashes", &TextCheckingSettings::automaticDashSubstitution);
    toggle(substitutions, "Smart Links", &TextCheckingSettings::automaticLinkDetection);
    // The desktop keeps no text replacement list and no data detectors.
    toggle(substitutions, "Text Replacement", &TextCheckingSettings::automaticTextReplacement)->setEnabled(false);
    toggle(substitutions, "Data Detectors", &TextCheckingSettings::automaticDataDetection)->setEnabled(false);
    spelling->setEnabled(editable);
    substitutions->setEnabled(editable);

    auto *separator = new QAction(menu);
    separator->setSeparator(true);
    menu->insertActions(zoom, {separator, font->menuAction(), spelling->menuAction(), substitutions->menuAction()});
}

// The base menu has to come first, since both additions find their place by its items: spelling
// ahead of the first one, the submenus ahead of the zoom separator.
QMenu *KTNoteTextView::menuForEvent(const QPoint &viewportPoint)
{
    QMenu *menu = GraphicResizableTextView::menuForEvent(viewportPoint);
    addSpellingItems(menu, viewportPoint);
    addFontAndCheckingMenus(menu);
    return menu;
}
