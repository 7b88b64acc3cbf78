// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktsearchwindow.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/documents/textsearch.h"
#include "platform/base/clock.h"
#include "platform/data/bundle.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The function-local static is built on first use and returned by reference, so this one accessor
// serves both for reading and for assignment. The handler is shared by all search panels in the
// process and is empty until setOpenNoteHandler() fills it; openMatch() tests for that.
std::function<void(KTDocument &)> &openHandler()
{
    static std::function<void(KTDocument &)> handler;
    return handler;
}

std::function<QList<KTDocument *>()> &notesProvider()
{
    static std::function<QList<KTDocument *>()> provider;
    return provider;
}

// A provider that has been set wins outright, even when it returns an empty list. Without one, the
// cast gives null if the shared controller is of another class, and the search then runs over no
// notes.
QList<KTDocument *> notes()
{
    if (notesProvider())
        return notesProvider()();
    if (auto *docs = qobject_cast<KTDocumentController *>(platform::DocumentController::sharedDocumentController()))
        return docs->ktDocuments();
    return {};
}

bool isTextNote(const KTDocument &document)
{
    return document.fileType() == RTFDocumentType || document.fileType() == RTFDDocumentType;
}

// A note without a model or without text gives an empty string, so callers need no null checks of
// their own.
QString noteText(const KTDocument &document)
{
    const DataModel *model = document.model();
    return model && model->attributedString() ? model->attributedString()->string() : QString();
}

/// Lines the match list shows before it scrolls.
constexpr qsizetype kVisibleMatches = 6;
/// Characters of context before a match, at most.
constexpr qsizetype kContextBefore = 24;
/// Characters after it, at most; the line is cut to the panel's width anyway.
constexpr qsizetype kContextAfter = 80;

bool isLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(QChar::LineSeparator) || c == QChar(QChar::ParagraphSeparator);
}

// Two lines per listed note: its name, and the text around the match with the match in bold on a
// highlight. The words before the match give way first when the line is too narrow, so the match
// itself stays in sight.
class MatchDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Two text lines plus 6 pixels, which paint() uses up as 3 above and 3 below: a line spacing
    // of 16 gives rows of 38. Change the two together.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const int line = option.fontMetrics.lineSpacing();
        return {option.rect.width(), 2 * line + 6};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // With its text emptied, the style draws just the row's background and selection.
        // Otherwise the item's own text would show under the lines painted below.
        plain.text.clear();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

        const bool selected = option.state.testFlag(QStyle::State_Selected);
        const QPalette::ColorRole textRole = selected ? QPalette::HighlightedText : QPalette::Text;
        const QRect area = option.rect.adjusted(4, 3, -4, -3);
        const QFontMetrics plainMetrics(option.font);
        QFont bold = option.font;
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);

        // The view uses the same painter for other rows, so the pen and fonts set from here on are
        // undone by the restore() at the end.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Active, textRole));
        painter->setFont(bold);
        const QRect nameLine(area.left(), area.top(), area.width(), plainMetrics.lineSpacing());
        painter->drawText(nameLine, Qt::AlignLeft | Qt::AlignVCenter,
                          boldMetrics.elidedText(index.data(KTSearchWindow::NameRole).toString(), Qt::ElideRight, area.width()));

        const QString text = index.data(KTSearchWindow::ExcerptRole).toString();
        const qsizetype start = index.data(KTSearchWindow::MatchStartRole).toLongLong();
        const qsizetype length = index.data(KTSearchWindow::MatchLengthRole).toLongLong();
        const QString match = boldMetrics.elidedText(text.mid(start, length), Qt::ElideRight, area.width());
        const int matchWidth = boldMetrics.horizontalAdvance(match);
        // What comes before keeps at most what leaves the match and a little of what follows.
        const int room = std::max(0, area.width() - matchWidth);
        // The context before the match gets up to two thirds of the remaining width. In an area
        // 300 wide with a match 60 wide, room is 240, so this part takes at most 160 and about 80
        // stay for what follows.
        const QString before = plainMetrics.elidedText(text.left(start), Qt::ElideLeft, room * 2 / 3);
        int x = area.left();
        const QRect excerptLine(area.left(), nameLine.bottom() + 1, area.width(), plainMetrics.lineSpacing());
        painter->setFont(option.font);
        painter->drawText(QRect(x, excerptLine.top(), area.width(), excerptLine.height()), Qt::AlignLeft | Qt::AlignVCenter, before);
        x += plainMetrics.horizontalAdvance(before);
        const QRect matchRect(x, excerptLine.top(), matchWidth, excerptLine.height());
        // A selected row already has the highlight as its background, so the tint is drawn on the
        // other rows only. It has to come before the match's text, which it would otherwise cover.
        if (!selected)
            painter->fillRect(matchRect, option.palette.color(QPalette::Active, QPalette::Highlight).lighter(170));
        painter->setFont(bold);
        painter->drawText(matchRect, Qt::AlignLeft | Qt::AlignVCenter, match);
        x += matchWidth;
        painter->setFont(option.font);
        const QString after = plainMetrics.elidedText(text.mid(start + length), Qt::ElideRight, std::max(0, area.right() - x));
        painter->drawText(QRect(x, excerptLine.top(), std::max(0, area.right() - x), excerptLine.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, after);
        painter->restore();
    }
};

} // namespace

// Cuts one display line out of the note and reports where the match sits in that line, not in the
// note. For "ab\ncd foo bar" with location 6 and length 3, the result is "cd foo bar" with
// matchStart 3 and matchLength 3.
KTSearchWindow::Excerpt KTSearchWindow::excerpt(const QString &text, qsizetype location, qsizetype length)
{
    location = std::clamp<qsizetype>(location, 0, text.size());
    // Uses the location already clamped above, so the order matters: in a text of 10 characters,
    // location 8 with length 5 is cut to length 2.
    length = std::clamp<qsizetype>(length, 0, text.size() - location);
    // The match's own line of the note, no more.
    qsizetype lineStart = location;
    while (lineStart > 0 && !isLineBreak(text.at(lineStart - 1)))
        --lineStart;
    // The scan starts at the end of the match, so a match that itself spans a line break is kept
    // whole; clean() then turns the break into a space.
    qsizetype lineEnd = location + length;
    while (lineEnd < text.size() && !isLineBreak(text.at(lineEnd)))
        ++lineEnd;

    // With the match at 50 in a long line, from starts at 26. If the first space is at 28, from
    // moves to 29 and the cut word is dropped; with no space before the match it stays at 26, in
    // the middle of a word.
    qsizetype from = std::max(lineStart, location - kContextBefore);
    if (from > lineStart) {
        // From the start of a word: after the first space in the context, when there is one.
        for (qsizetype i = from; i < location; ++i) {
            if (text.at(i).isSpace()) {
                from = i + 1;
                break;
            }
        }
    }
    const qsizetype to = std::min(lineEnd, location + length + kContextAfter);

    Excerpt result;
    if (from > lineStart)
        result.text = QStringLiteral("\u2026");
    // Tabs and the object character of pictures read as spaces on one line.
    const auto clean = [](QString part) {
        // Each character is replaced by exactly one other, so the length does not change and
        // matchStart and matchLength stay valid. The part is a copy; the note's text is untouched.
        for (QChar &c : part) {
            if (c.isSpace() || c == QChar(QChar::ObjectReplacementCharacter))
                c = u' ';
        }
        return part;
    };
    result.text += clean(text.mid(from, location - from));
    // Read only after the ellipsis and the context are in place, so it counts both: an ellipsis
    // and 21 characters of context give 22.
    result.matchStart = result.text.size();
    result.matchLength = length;
    result.text += clean(text.mid(location, to - location));
    if (to < lineEnd)
        result.text += QStringLiteral("\u2026");
    return result;
}

// Escape works in two stages: the first press empties the field and leaves the panel open, the
// next one ends the search through searchShouldEnd. Other keys go to QLineEdit, whose
// returnPressed signal opens the first match.
void MySearchField::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && text().isEmpty()) {
        if (searchShouldEnd)
            searchShouldEnd();
        else
            setText(QString());
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape with text clears it, which searches for nothing.
        clear();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

KTSearchWindow::KTSearchWindow(const QRect &rect, bool independent)
    : QWidget(nullptr, kPanelFlags | (independent ? Qt::WindowFlags() : Qt::FramelessWindowHint))
{
    // Closing destroys the panel, so it must be created with new, and pointers to it dangle after
    // close().
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("KTSearchWindow"));
    if (independent)
        setWindowTitle(platform::Bundle::main().localizedString(QStringLiteral("Find Notes")));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, independent ? 8 : 4, 10, 4);
    m_searchBox = new MySearchField(this);
    m_searchBox->setPlaceholderText(platform::Bundle::main().localizedString(QStringLiteral("Find Notes")));
    m_searchBox->setClearButtonEnabled(true);
    m_searchBox->searchShouldEnd = [this] { endSearch(); };
    layout->addWidget(m_searchBox);
    m_matches = new QListWidget(this);
    m_matches->setItemDelegate(new MatchDelegate(m_matches));
    m_matches->setUniformItemSizes(true);
    m_matches->setTextElideMode(Qt::ElideRight);
    m_matches->hide();
    layout->addWidget(m_matches);
    setGeometry(rect);
    connect(m_searchBox, &QLineEdit::textChanged, this, &KTSearchWindow::setStringValue);
    connect(m_matches, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { openMatch(m_matches->row(item)); });
    connect(m_matches, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) { openMatch(m_matches->row(item)); });
    // Return in the field picks the first match.
    connect(m_searchBox, &QLineEdit::returnPressed, this, [this] {
        if (m_matches->count() > 0)
            openMatch(0);
    });
    // The filter sits on the application because the menus it watches for belong to other windows,
    // whose events never pass through this panel.
    qApp->installEventFilter(this);
}

KTSearchWindow::~KTSearchWindow()
{
    qApp->removeEventFilter(this);
}

// A panel that is not independent is made 4 pixels taller at the top and at the bottom: y 100 with
// height 30 becomes y 96 with height 38. The panel deletes itself on closing, so the caller does
// not own the result.
KTSearchWindow *KTSearchWindow::openSearchWindow(bool independent, const QRect &rect)
{
    const QRect frame = independent ? rect : rect.adjusted(0, -4, 0, 4);
    auto *panel = new KTSearchWindow(frame, independent);
    panel->show();
    panel->raise();
    panel->activateWindow();
    panel->m_searchBox->setFocus();
    return panel;
}

// Runs on each change of the field and rebuilds the list from scratch. Row i of m_matches and
// entry i of m_listed must describe the same note, since openMatch() looks the note up by row;
// clear and append to both together.
void KTSearchWindow::setStringValue(const QString &string)
{
    m_stringValue = string;
    m_matches->clear();
    m_listed.clear();
    for (KTDocument *document : notes()) {
        if (!document || !isTextNote(*document))
            continue;
        // Called for each text note, with or without a match and also for an empty string, so a
        // note hears of a new search before it is decided whether to list it.
        document->findNotes(string);
        const QString text = noteText(*document);
        const std::optional<platform::TextRange> range = KTTextSearch::rangeOfString(text, string);
        if (!range)
            continue;
        const QString name = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
        const Excerpt line = excerpt(text, qsizetype(range->location), qsizetype(range->length));
        // Passing the list as parent appends the item and makes the list its owner. MatchDelegate
        // paints from the roles set below, not from this text.
        auto *item = new QListWidgetItem(name + u'\n' + line.text, m_matches);
        item->setData(NameRole, name);
        item->setData(ExcerptRole, line.text);
        item->setData(MatchStartRole, line.matchStart);
        item->setData(MatchLengthRole, line.matchLength);
        m_listed << document;
    }
    m_matches->setVisible(!m_listed.isEmpty());
    if (!m_listed.isEmpty()) {
        m_matches->setCurrentRow(0);
        // As tall as its lines, up to six; more scroll.
        const int rows = int(std::min<qsizetype>(m_listed.size(), kVisibleMatches));
        // Row 0 stands for all rows, as they have uniform sizes. Eight matches with rows of 38 and
        // a frame of 1 give 6 * 38 + 2 = 230.
        m_matches->setFixedHeight(rows * m_matches->sizeHintForRow(0) + 2 * m_matches->frameWidth());
    }
    adjustSize();
}

// A note destroyed since the search shows up as a null entry; it is not skipped, so that indexes
// still agree with the rows.
QList<KTDocument *> KTSearchWindow::matches() const
{
    QList<KTDocument *> out;
    for (const QPointer<KTDocument> &d : m_listed)
        out << d.data();
    return out;
}

// Does nothing for a row out of range or a note that has gone since the search. It does not close
// the panel itself; that follows when opening the note takes the activation away, through event().
void KTSearchWindow::openMatch(int row)
{
    if (row < 0 || row >= m_listed.size() || !m_listed.at(row))
        return;
    KTDocument &document = *m_listed.at(row);
    if (openHandler())
        openHandler()(document);
    else
        document.expand();
}

void KTSearchWindow::endSearch()
{
    // Escape, loss of activation and an opening menu can each get here, also one after another.
    // The flag is never reset, so only the first starts a fade and schedules a close.
    if (m_ending)
        return;
    m_ending = true;
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // The close runs on the clock, independent of the fade's own end. Dividing by 1000.0 keeps the
    // fraction of a second, so 250 would become 0.25. The panel may be destroyed earlier by
    // another route, hence the QPointer.
    platform::Clock::current().schedule(kCloseMs / 1000.0, [window = QPointer<KTSearchWindow>(this)] {
        if (window)
            window->close();
    });
}

bool KTSearchWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        endSearch();
    return QWidget::event(event);
}

// Only watches: the base class returns false, so the menu still receives its event.
bool KTSearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Any menu that opens ends the search, as a loss of focus would.
    if (event->type() == QEvent::Show && qobject_cast<QMenu *>(watched))
        endSearch();
    return QWidget::eventFilter(watched, event);
}

// Applies to panels already open as well. An empty function brings back the default, which expands
// the note.
void KTSearchWindow::setOpenNoteHandler(std::function<void(KTDocument &document)> handler)
{
    openHandler() = std::move(handler);
}

// The provider is called again on each change of the search text, so it can return a different
// list each time; null entries in it are skipped. An empty function brings back the shared
// document controller's notes.
void KTSearchWindow::setNotesProvider(std::function<QList<KTDocument *>()> provider)
{
    notesProvider() = std::move(provider);
}
