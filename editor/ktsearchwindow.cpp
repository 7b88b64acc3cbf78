// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktsearchwindow.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/documents/textsearch.h"
#include "platform/data/bundle.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace {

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

QString noteText(const KTDocument &document)
{
    const DataModel *model = document.model();
    return model && model->attributedString() ? model->attributedString()->string() : QString();
}

} // namespace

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
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("KTSearchWindow"));
    if (independent)
        setWindowTitle(QApplication::applicationDisplayName());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, independent ? 8 : 4, 10, 4);
    m_searchBox = new MySearchField(this);
    m_searchBox->setPlaceholderText(platform::Bundle::main().localizedString(QStringLiteral("Find Notes")));
    m_searchBox->setClearButtonEnabled(true);
    m_searchBox->searchShouldEnd = [this] { endSearch(); };
    layout->addWidget(m_searchBox);
    m_matches = new QListWidget(this);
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
    qApp->installEventFilter(this);
}

KTSearchWindow::~KTSearchWindow()
{
    qApp->removeEventFilter(this);
}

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

void KTSearchWindow::setStringValue(const QString &string)
{
    m_stringValue = string;
    m_matches->clear();
    m_listed.clear();
    for (KTDocument *document : notes()) {
        if (!document || !isTextNote(*document))
            continue;
        document->findNotes(string);
        const QString text = noteText(*document);
        const std::optional<platform::TextRange> range = KTTextSearch::rangeOfString(text, string);
        if (!range)
            continue;
        const QString name = QFileInfo(document->fileURL().toLocalFile()).completeBaseName();
        const qsizetype from = std::max<qsizetype>(0, qsizetype(range->location) - 20);
        const QString excerpt = text.mid(from, 60).simplified();
        m_matches->addItem(name + QStringLiteral(" \u2014 ") + excerpt);
        m_listed << document;
    }
    m_matches->setVisible(!m_listed.isEmpty());
    if (!m_listed.isEmpty())
        m_matches->setCurrentRow(0);
    adjustSize();
}

QList<KTDocument *> KTSearchWindow::matches() const
{
    QList<KTDocument *> out;
    for (const QPointer<KTDocument> &d : m_listed)
        out << d.data();
    return out;
}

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
    if (m_ending)
        return;
    m_ending = true;
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(kFadeMs);
    fade->setEndValue(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    QTimer::singleShot(kCloseMs, this, [this] { close(); });
}

bool KTSearchWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate && isVisible())
        endSearch();
    return QWidget::event(event);
}

bool KTSearchWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Any menu that opens ends the search, as a loss of focus would.
    if (event->type() == QEvent::Show && qobject_cast<QMenu *>(watched))
        endSearch();
    return QWidget::eventFilter(watched, event);
}

void KTSearchWindow::setOpenNoteHandler(std::function<void(KTDocument &document)> handler)
{
    openHandler() = std::move(handler);
}

void KTSearchWindow::setNotesProvider(std::function<QList<KTDocument *>()> provider)
{
    notesProvider() = std::move(provider);
}
