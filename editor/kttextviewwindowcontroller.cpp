// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/kttextviewwindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/documents/notetext.h"
#include "itemlabels/colorlabelmenuitemview.h"
#include "editor/ktnotetextview.h"
#include "editor/kttextviewpreviewcontroller.h"
#include "editor/notetextconverter.h"
#include "framework/cgcoloradditions.h"
#include "platform/data/bundle.h"
#include "platform/text/textdocumentconverter.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "themes/theme.h"
#include "themes/ui/colorscroller.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <QLoggingCategory>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>
#include <QScrollBar>
#include <QVBoxLayout>

#include <sys/stat.h>

// Builds, fills and tears down the editing view of one note, and carries its colour, theme and
// text between view, document and settings. While the note is folded, prepareContentView can read
// the file on a worker and buildViewAhead can lay out a hidden view from the result;
// generateContentView then adopts that work only if the file's stamp still matches, and otherwise
// loads the file itself. Edits mark the model dirty and start a timer, whose autosave copies the
// view's text into the model before saving. The text view is a child of the content widget, so
// both come and go together.
Q_LOGGING_CATEGORY(lcNoteEditor, "skiffpane.editor.controller")

namespace {

// One default note colour: components from 0 to 255, and the name that backgroundColorLabels
// passes through localization.
struct BuiltInColor {
    int r, g, b;
    const char *name;
};
// Entry i stands in when neither the key-value store nor the settings give a usable value for
// colour i. Its place in the table is also its place in the menu, shifted by one because "None"
// comes first there.
constexpr BuiltInColor BuiltInColors[] = {{254, 243, 139, "Yellow"}, {160, 242, 254, "Blue"},  {166, 255, 144, "Green"},
                                          {253, 186, 187, "Pink"},   {167, 189, 255, "Purple"}, {234, 234, 234, "Gray"}};
// Bounds the loops that index BuiltInColors, so the table must hold at least this many entries.
constexpr int ColorEntries = 6;

// One lookup shared by all controllers, returned by reference so that setKeyValueStoreLookup can
// replace it. Until one is set the function is empty, and colorEntry goes straight to the
// settings.
std::function<QVariant(const QString &)> &keyValueStoreLookup()
{
    static std::function<QVariant(const QString &)> lookup;
    return lookup;
}

/// Colour `index`'s hex form, or its title when `title`: the key-value store first, then this
/// machine's copy; a value that is not a string counts as absent.
std::optional<QString> colorEntry(int index, bool title)
{
    if (keyValueStoreLookup()) {
        const QVariant synced = keyValueStoreLookup()(title ? UserDefaultsKeys::backgroundColorSetTitleKey(index)
                                                            : UserDefaultsKeys::backgroundColorSetKey(index));
        // The type is tested, not just validity: a number or an invalid variant falls through to
        // the settings instead of being turned into text.
        if (synced.typeId() == QMetaType::QString)
            return synced.toString();
    }
    const Settings &settings = Settings::shared();
    return title ? settings.backgroundColorSetTitle(index) : settings.backgroundColorSet(index);
}

// Compares the rounded 8-bit components and ignores alpha, so a component held as 0.996 and one
// held as 254/255 both count as 254.
bool sameRgb8(const QColor &a, const QColor &b)
{
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue();
}

QColor builtIn(const BuiltInColor &c)
{
    return QColor::fromRgbF(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f);
}

} // namespace

// No view exists yet, so setting the colour here reaches only the document, the theme and the
// header. It does not mark the note dirty, so merely opening a note causes no save.
KTTextViewWindowController::KTTextViewWindowController(KTDocument *document) : KTTextViewWindowControllerBase(document)
{
    if (document)
        setBackgroundColor(document->backgroundColor());
}

KTTextViewWindowController::~KTTextViewWindowController()
{
    // The text view is owned by the content widget and dies with it, so the plain pointer is
    // cleared before the delete.
    m_textView = nullptr;
    delete m_contentView.data();
}

namespace {

// Lets loadNib and save walk the checks by index. Field i must be the one that
// Settings::TextCheck(i) names, so a new check goes in the same place in both. The pointers lead
// into `s` and are valid only while it lives.
std::array<bool *, 9> settingFields(TextCheckingSettings &s)
{
    return {&s.continuousSpellChecking,    &s.automaticSpellingCorrection, &s.grammarChecking,
            &s.automaticLinkDetection,     &s.automaticQuoteSubstitution,  &s.automaticDashSubstitution,
            &s.automaticDataDetection,     &s.automaticTextReplacement,    &s.smartInsertDelete};
}
// Stops the build when the number of fields and the number of stored checks differ. It compares
// counts only, so the order has to be kept by hand.
static_assert(std::tuple_size_v<decltype(settingFields(std::declval<TextCheckingSettings &>()))> ==
              size_t(Settings::textCheckCount));

} // namespace

// Builds the view on first use. generateContentView tests m_contentView before calling this,
// because a view made here already shows the model's text.
QWidget *KTTextViewWindowController::contentView()
{
    if (!m_contentView)
        loadNib();
    return m_contentView.data();
}

// Creates the widget and its text view, applies the stored text checks and shows whatever text the
// model holds. It does nothing when a view exists, so a view built ahead is not replaced.
void KTTextViewWindowController::loadNib()
{
    if (m_contentView)
        return;
    m_contentView = new QWidget;
    auto *layout = new QVBoxLayout(m_contentView.data());
    // The margin leaves room for the shadow around the note; unfoldedSize adds the same inset on
    // both sides, and the two must agree.
    layout->setContentsMargins(ShadowInset, ShadowInset, ShadowInset, ShadowInset);
    auto *view = new KTNoteTextView(m_contentView.data());
    layout->addWidget(view);
    m_textView = view;
    view->setTextContainerInset(TextContainerInset);

    const Settings &stored = Settings::shared();
    // Starts from the view's own settings, so a check that was never stored keeps the view's
    // default.
    TextCheckingSettings settings = view->textChecking();
    const auto fields = settingFields(settings);
    for (size_t i = 0; i < fields.size(); ++i)
        if (const std::optional<bool> enabled = stored.textCheck(Settings::TextCheck(i)))
            *fields[i] = *enabled;
    view->setTextChecking(settings);
    // Continuous spell checking also goes through its own setter, and again only when a value was
    // stored.
    if (stored.textCheck(Settings::TextCheck::ContinuousSpellChecking))
        view->setContinuousSpellCheckingEnabled(settings.continuousSpellChecking);

    view->setDelegate(this);
    if (KTDocument *doc = document()) {
        if (const auto color = doc->backgroundColor())
            view->setBackgroundColor(color->toQColor());
        showModelText();
    }
}

// Prefers the document converted on the worker, which saves converting the text again. Moving it
// out empties m_preparedDocument, so it is used once. While the model holds no text this returns
// early and leaves the prepared document in place, which buildViewAhead relies on.
void KTTextViewWindowController::showModelText()
{
    KTDocument *doc = document();
    if (!m_textView || !doc || !doc->model() || !doc->model()->attributedString())
        return;
    if (m_preparedDocument)
        m_textView->setNoteDocument(std::move(m_preparedDocument));
    else
        m_textView->setNoteText(*doc->model()->attributedString());
}

namespace {

/// What tells that a note file changed: the inode, size and change time of the file, or of a
/// package and each of its entries.
QByteArray fileStamp(const QString &path)
{
    QByteArray stamp;
    const auto add = [&stamp](const QString &item) {
        struct stat st {};
        if (::stat(QFile::encodeName(item).constData(), &st) != 0) {
            // A missing item gets a mark of its own, so a file that vanishes or appears between
            // two stamps changes the result.
            stamp += "-;";
            return;
        }
        stamp += QByteArray::number(qulonglong(st.st_ino)) + ':' + QByteArray::number(qlonglong(st.st_size)) + ':'
                 + QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' + QByteArray::number(qlonglong(st.st_mtim.tv_nsec))
                 + ':' + QByteArray::number(qlonglong(st.st_ctim.tv_sec)) + '.'
                 + QByteArray::number(qlonglong(st.st_ctim.tv_nsec)) + ';';
    };
    add(path);
    if (QFileInfo(path).isDir()) {
        const QDir dir(path);
        // Sorted by name, so the order in which the file system lists entries cannot change the
        // stamp. Names are included, so a rename shows too. Only the package's direct entries are
        // examined, not what lies inside a subfolder.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
            stamp += QFile::encodeName(name) + '=';
            add(dir.filePath(name));
        }
    }
    return stamp;
}

/// Deletes an object in its own thread: at once there, else when that thread's loop next runs.
struct DeleteInItsThread {
    void operator()(QObject *object) const
    {
        if (object->thread() == QThread::currentThread())
            delete object;
        else
            object->deleteLater();
    }
};

} // namespace

// Read and converted on a worker; the document lives in the controller's thread and is deleted
// there, whichever thread drops it.
struct KTTextViewWindowController::PreparedNote {
    // Taken before the read. Whoever uses the result compares it with a new stamp first, since the
    // file may have changed in the meantime.
    QByteArray stamp;
    KTNoteText::Result read;
    std::unique_ptr<QTextDocument, DeleteInItsThread> document;
};

// Starts the background read, or with `wanted` false gives up both the read and a view built from
// it. Resetting the watcher also removes its connection, so a read that finishes later no longer
// calls buildViewAhead.
void KTTextViewWindowController::prepareContentView(bool wanted)
{
    if (!wanted) {
        // Not waited for: what it made goes when it is done.
        m_preparedWatcher.reset();
        m_prepared = {};
        dropViewBuiltAhead();
        return;
    }
    KTDocument *doc = document();
    // Nothing is prepared when a view exists, a read is already under way, or the model is dirty:
    // its text is then newer than the file.
    if (m_contentView || m_prepared.isValid() || !doc || !doc->model() || doc->model()->isDirty()
        || !doc->fileURL().isLocalFile())
        return;
    const QString path = doc->fileURL().toLocalFile();
    QThread *thread = QThread::currentThread();
    // The worker captures the path and the thread by value and never touches the controller, which
    // may therefore go away while the read runs.
    m_prepared = QtConcurrent::run([path, thread] {
        auto note = std::make_shared<PreparedNote>();
        note->stamp = fileStamp(path);
        note->read = KTNoteText::read(path);
        // Changed while it was read: what was read may be half of each.
        if (!note->read.document || fileStamp(path) != note->stamp)
            return note;
        note->document.reset(NoteTextConverter::editorDocument(note->read.document->text, thread).release());
        return note;
    });
    m_preparedWatcher = std::make_unique<QFutureWatcher<std::shared_ptr<PreparedNote>>>();
    // Connected before setFuture, so that the finish of a very quick read is not missed. The
    // watcher is its own context object, which ties the connection to its life.
    QObject::connect(m_preparedWatcher.get(), &QFutureWatcherBase::finished, m_preparedWatcher.get(),
                     [this] { buildViewAhead(); });
    m_preparedWatcher->setFuture(m_prepared);
}

// The size the content widget has when unfolded: the model's content size plus the shadow inset on
// each side, at least 1 by 1. generateContentView compares a view built ahead against it, so both
// must use this method.
QSize KTTextViewWindowController::unfoldedSize() const
{
    const DataModel *m = model();
    const platform::Size content = m ? m->contentSize() : platform::Size{};
    return QSizeF(content.width + 2 * ShadowInset, content.height + 2 * ShadowInset).toSize().expandedTo(QSize(1, 1));
}

// Runs in the controller's thread when the worker is done. The conditions of prepareContentView
// are checked again, because the note may have been edited, unfolded or changed on disk since
// then.
void KTTextViewWindowController::buildViewAhead()
{
    KTDocument *doc = document();
    if (m_contentView || !m_prepared.isValid() || !m_prepared.isFinished() || !doc || !doc->model()
        || doc->model()->isDirty() || doc->model()->isExpanded())
        return;
    std::shared_ptr<PreparedNote> note = m_prepared.result();
    if (!note || !note->document || fileStamp(doc->fileURL().toLocalFile()) != note->stamp)
        return; // the unfold reads the file itself
    // Clearing the future marks the result as taken. The note itself stays in m_builtAhead,
    // because its stamp and the text it read are still needed at the unfold; only the converted
    // document moves on to the view.
    m_prepared = {};
    m_builtAhead = note;
    m_preparedDocument.reset(note->document.release());
    loadNib();
    if (m_preparedDocument) // the model holds no text yet: the view shows the worker's
        m_textView->setNoteDocument(std::move(m_preparedDocument));
    dressTextView();
    // Laid out at the size the content window gives it, its scroll bar included: shown, but not
    // on screen, so that the view's resizes and its layout slices run as they would on screen.
    m_contentView->setAttribute(Qt::WA_DontShowOnScreen, true);
    m_contentView->resize(unfoldedSize());
    m_contentView->show();
}

// Deletes the content view only if it was built ahead and not yet adopted. Once
// generateContentView has taken m_builtAhead, the view is the one in use and this leaves it alone.
void KTTextViewWindowController::dropViewBuiltAhead()
{
    if (!m_builtAhead)
        return;
    m_builtAhead.reset();
    m_textView = nullptr;
    // Hidden and off screen, it is never inside an event of its own here: it goes at once.
    delete m_contentView.data();
}

// Hands out the worker's result once, or null when no read was started. result() blocks until the
// worker is done. The watcher may still report the finish afterwards; buildViewAhead then finds no
// valid future and returns.
std::shared_ptr<KTTextViewWindowController::PreparedNote> KTTextViewWindowController::takePreparedNote()
{
    if (!m_prepared.isValid())
        return nullptr;
    // Started when the pointer came onto the tab: what is left of it is less than doing it again.
    std::shared_ptr<PreparedNote> note = m_prepared.result();
    m_prepared = {};
    return note;
}

// Only the writing direction is carried to the model here. Typed text gets there through
// commitEditing, which needs the view, so it has to run before this.
void KTTextViewWindowController::unloadNib()
{
    m_builtAhead.reset();
    if (KTDocument *doc = document(); doc && doc->model() && m_textView)
        doc->model()->setVertical(m_textView->isVerticalLayout());
    m_textView = nullptr;
    delete m_contentView.data();
}

// Tries the sources from cheapest to dearest: the view built ahead, the worker's prepared note,
// then a plain read of the file. Unsaved text in the model rules out all three and is shown as it
// is. Returns null if there is no document or the note cannot be read.
QWidget *KTTextViewWindowController::generateContentView()
{
    KTDocument *doc = document();
    if (!doc)
        return nullptr;
    platform::DocumentError error;
    // Unsaved text (a save that failed, a file deleted outside) is newer than the file: it is kept.
    const bool unsaved = doc->model() && doc->model()->isDirty() && doc->model()->attributedString();
    bool loaded = false;
    m_preparedDocument.reset();
    bool builtAhead = false;
    if (m_builtAhead) {
        const std::shared_ptr<PreparedNote> note = std::exchange(m_builtAhead, nullptr);
        // The view is adopted only if it has the size needed now and the file is unchanged.
        // Loading then gives the model the text that the view already shows.
        if (!unsaved && m_contentView && m_contentView->size() == unfoldedSize()
            && fileStamp(doc->fileURL().toLocalFile()) == note->stamp)
            builtAhead = loaded = doc->loadAttributedString(&error, nullptr, std::move(note->read));
        if (builtAhead) {
            m_contentView->hide();
            m_contentView->setAttribute(Qt::WA_DontShowOnScreen, false);
        } else {
            // Put back because dropViewBuiltAhead acts only while m_builtAhead is set; without
            // this the rejected view would stay and be taken for a current one.
            m_builtAhead = note;
            dropViewBuiltAhead();
        }
    }
    // Skipped once the view built ahead has been adopted. A note without a document means that the
    // read failed or the file changed during it.
    if (const std::shared_ptr<PreparedNote> note = loaded ? nullptr : takePreparedNote();
        note && note->document && !unsaved && fileStamp(doc->fileURL().toLocalFile()) == note->stamp) {
        loaded = doc->loadAttributedString(&error, nullptr, std::move(note->read));
        if (loaded)
            m_preparedDocument.reset(note->document.release());
    }
    if (!unsaved && !loaded && !doc->loadAttributedString(&error, nullptr)) {
        qCWarning(lcNoteEditor) << "** could not read the note:" << error.message;
        if (showError)
            showError(error.message);
        return nullptr;
    }
    // Decides who fills the view: a new one is filled by loadNib, an older one needs
    // showModelText, and one built ahead already has its text and finished layout, which filling
    // it again would throw away.
    const bool fresh = !m_contentView;
    QWidget *content = contentView();
    if (!fresh && !builtAhead)
        showModelText();
    // Drops a prepared document that nothing took, so that a later showModelText cannot show
    // outdated text.
    m_preparedDocument.reset();
    dressTextView();
    const auto &text = doc->model() ? doc->model()->attributedString() : std::nullopt;
    if (!text || text->isEmpty()) {
        // An empty note types in the default font and colour.
        const auto attributes = std::make_shared<const platform::TextAttributes>(NoteTextConverter::plainTextAttributes());
        QTextCursor cursor(m_textView->document());
        const QTextCharFormat format = platform::TextDocumentConverter().keptCharFormat(attributes);
        cursor.setBlockCharFormat(format);
        cursor.setCharFormat(format);
        // Setting the formats counts as a change to the document; clearing the flag keeps an
        // untouched empty note from looking edited.
        m_textView->document()->setModified(false);
    }
    return content;
}

// Expects both a document and a text view, and checks neither. Without a note colour the view's
// background stays as it was.
void KTTextViewWindowController::dressTextView()
{
    KTDocument *doc = document();
    if (const auto color = doc->backgroundColor())
        m_textView->setBackgroundColor(color->toQColor());
    if (doc->model())
        m_textView->setVerticalLayout(doc->model()->isVertical());
    installColorScrollers();
}

// Replaces each scroll bar at most once: after that the cast succeeds and only the colour is
// renewed, so it can be called at every colour change. The view takes ownership of a bar it is
// given and deletes the one before.
void KTTextViewWindowController::installColorScrollers()
{
    // Scroll bars in the note's colour, so that they blend into the note.
    const QColor color = noteColor();
    auto *vertical = qobject_cast<ColorScroller *>(m_textView->verticalScrollBar());
    if (!vertical) {
        vertical = new ColorScroller(Qt::Vertical);
        m_textView->setVerticalScrollBar(vertical);
    }
    auto *horizontal = qobject_cast<ColorScroller *>(m_textView->horizontalScrollBar());
    if (!horizontal) {
        horizontal = new ColorScroller(Qt::Horizontal);
        horizontal->setVertical(true); // lies horizontally: the knob is inset across its height
        m_textView->setHorizontalScrollBar(horizontal);
    }
    for (ColorScroller *bar : {vertical, horizontal}) {
        bar->setColor(color);
        bar->update();
    }
}

QColor KTTextViewWindowController::noteColor() const
{
    KTDocument *doc = document();
    const auto color = doc ? doc->backgroundColor() : std::nullopt;
    return color ? color->toQColor() : QColor(Qt::white);
}

// A null window means the note was folded or closed, and the view goes with it.
void KTTextViewWindowController::setContentWindow(QWidget *window)
{
    m_contentWindow = window;
    if (!window)
        unloadNib();
}

DataModel *KTTextViewWindowController::model() const
{
    KTDocument *doc = document();
    return doc ? doc->model() : nullptr;
}

void KTTextViewWindowController::takeFocus()
{
    if (m_textView)
        m_textView->setFocus(Qt::OtherFocusReason);
}

// Copies the view's text into the model, but only when the note is dirty; converting an unchanged
// note would be wasted work.
void KTTextViewWindowController::commitEditing()
{
    if (DataModel *m = model(); m && hasTextView() && m->isDirty())
        m->setAttributedString(m_textView->noteText());
}

bool KTTextViewWindowController::isTextViewInWindow() const { return m_textView && m_contentWindow; }

platform::AttributedString KTTextViewWindowController::textViewText() const
{
    return m_textView ? m_textView->noteText() : platform::AttributedString();
}

void KTTextViewWindowController::setTextViewText(const platform::AttributedString &text)
{
    if (m_textView)
        m_textView->setNoteText(text);
}

// The text checks are stored even when the note is unchanged, since they belong to the application
// and not to the note. The document is written only if dirty, which is why callers that change a
// colour or theme call markDirty first.
void KTTextViewWindowController::save()
{
    if (m_textView) {
        TextCheckingSettings settings = m_textView->textChecking();
        const auto fields = settingFields(settings);
        Settings &stored = Settings::shared();
        for (size_t i = 0; i < fields.size(); ++i)
            stored.setTextCheck(Settings::TextCheck(i), *fields[i]);
    }
    KTDocument *doc = document();
    if (doc && doc->model() && doc->model()->isDirty()) {
        if (const auto error = doc->save())
            qCWarning(lcNoteEditor) << "** could not save the note:" << error->message;
    }
}

// Passes the colour to the view, the document, the theme and the header; no colour shows as white
// but is kept as absent in the document. Does not mark the note dirty: callers acting on a user's
// choice do that themselves.
void KTTextViewWindowController::setBackgroundColor(const std::optional<platform::Color> &color)
{
    if (m_textView)
        m_textView->setBackgroundColor(color ? color->toQColor() : QColor(Qt::white));
    KTDocument *doc = document();
    if (!doc)
        return;
    doc->setBackgroundColor(color);
    // After the document has its new colour, because the scroll bars take theirs from noteColor,
    // which reads the document.
    if (m_textView)
        installColorScrollers();
    if (DataModel *model = doc->model(); model && model->theme()) {
        QVariantMap info;
        if (color)
            info.insert(QStringLiteral("documentBackgroundColor"), color->toQColor());
        // Set even when empty, so that removing the colour also removes the one the theme was
        // given before; the image is updated after that.
        model->theme()->setUserInfo(info);
        model->theme()->updateThemeImage();
    }
    updateHeaderWindow();
}

void KTTextViewWindowController::setTransparency(double)
{
    // The windows keep the transparency preference themselves: showing them again applies it.
    updateHeaderWindow();
}

void KTTextViewWindowController::setKeyValueStoreLookup(std::function<QVariant(const QString &)> lookup)
{
    keyValueStoreLookup() = std::move(lookup);
}

// Seven colours: white for "no colour" at 0, then the six entries, so entry i is at i + 1. Text
// that does not parse as a hex colour gives the built-in one. backgroundColorLabels must keep the
// same order.
QList<QColor> KTTextViewWindowController::backgroundColors()
{
    QList<QColor> colors{QColor(Qt::white)};
    for (int i = 0; i < ColorEntries; ++i) {
        std::optional<platform::Color> parsed;
        if (const auto entry = colorEntry(i, false))
            parsed = CGColorAdditions::colorWithHexString(*entry);
        colors.append(parsed ? parsed->toQColor() : builtIn(BuiltInColors[i]));
    }
    return colors;
}

QStringList KTTextViewWindowController::backgroundColorLabels()
{
    const platform::Bundle &bundle = platform::Bundle::main();
    QStringList labels{bundle.localizedString(QStringLiteral("None"))};
    for (int i = 0; i < ColorEntries; ++i) {
        const auto entry = colorEntry(i, true);
        labels.append(entry ? *entry : bundle.localizedString(QString::fromLatin1(BuiltInColors[i].name)));
    }
    return labels;
}

// Gives the index of the first colour that matches the note's, or nothing if the note has no
// colour or one that the view does not offer.
std::optional<QList<int>> KTTextViewWindowController::currentlySelectedLabels(const ColorLabelMenuItemView &view) const
{
    KTDocument *doc = document();
    const auto color = doc ? doc->backgroundColor() : std::nullopt;
    if (!color)
        return std::nullopt;
    // Colours read back from a file have 8-bit components: compare those.
    const QColor mine = color->toQColor();
    const QList<QColor> colors = view.colors();
    for (int i = 0; i < colors.size(); ++i)
        if (sameRgb8(colors.at(i), mine))
            return QList<int>{i};
    return std::nullopt;
}

// Index 0 leaves `color` empty and so removes the note's colour; with seven colours, 1 to 6 set
// one, and -1 or 7 is ignored. The choice also becomes the default colour index in the settings.
void KTTextViewWindowController::applyLabelToSelectedRows(const ColorLabelMenuItemView &view, int chosenIndex)
{
    const QList<QColor> colors = view.colors();
    // A release that hit no circle chooses nothing (and must not clear the colour).
    if (chosenIndex < 0 || chosenIndex >= colors.size())
        return;
    std::optional<platform::Color> color;
    if (chosenIndex > 0)
        color = platform::Color::fromQColor(colors.at(chosenIndex));
    setBackgroundColor(color);
    markDirty();
    save();
    Settings::shared().setDefaultBackgroundColor(chosenIndex);
}

QString KTTextViewWindowController::themeIdentifier() const
{
    KTDocument *doc = document();
    return doc && doc->model() && doc->model()->theme() ? doc->model()->theme()->identifier() : QString();
}

// An unknown key returns before anything has changed.
void KTTextViewWindowController::setThemeIdentifier(const QString &key)
{
    KTDocument *doc = document();
    if (!doc || !doc->model())
        return;
    ThemeManager &manager = ThemeManager::sharedManager();
    Theme *theme = manager.themeForKey(key);
    if (!theme) {
        qCWarning(lcNoteEditor) << "** no theme" << key;
        return;
    }
    DataModel *model = doc->model();
    model->setTheme(theme);
    // The title is the file name without its last suffix: "a.b.txt" gives "a.b".
    if (model->theme())
        model->theme()->setTitle(QFileInfo(doc->fileURL().toLocalFile()).completeBaseName());
    // The colour itself is unchanged; setting it again hands it to the new theme and updates that
    // theme's image.
    setBackgroundColor(doc->backgroundColor());
    updateLayout();
    manager.addToRecents(key);
    manager.setDefaultThemeIdentifier(key);
    markDirty();
    save();
}

// The preview gets its own copy of the text, empty if the model has none loaded, and falls back to
// 320 by 240 while the note has no content size.
std::unique_ptr<KTTextViewPreviewController> KTTextViewWindowController::viewControllerInPopover() const
{
    KTDocument *doc = document();
    platform::AttributedString text;
    platform::Size size{320, 240};
    if (doc && doc->model()) {
        if (doc->model()->attributedString())
            text = *doc->model()->attributedString();
        if (!doc->model()->contentSize().isEmpty())
            size = doc->model()->contentSize();
    }
    return std::make_unique<KTTextViewPreviewController>(text, size);
}

void KTTextViewWindowController::markDirty()
{
    if (KTDocument *doc = document(); doc && doc->model())
        doc->model()->setDirty(true);
}

// Called before the change is made; returning true lets it go ahead.
bool KTTextViewWindowController::textViewShouldChangeText(GraphicResizableTextView &, int, int, const QString &)
{
    markDirty();
    return true;
}

void KTTextViewWindowController::textDidChange(GraphicResizableTextView &)
{
    markDirty();
    // Saved at most two seconds after the first unsaved change, pause or not: a kill, a crash or a
    // power cut loses no more than that. Further changes do not push the save back, but they do
    // bring forward the slower retry of a save that failed.
    if (!m_autosaveTimer.isActive() || m_autosaveTimer.interval() > kAutosaveDelay)
        m_autosaveTimer.start(kAutosaveDelay, [this] { autosave(); });
    if (onTextDidChange)
        onTextDidChange();
}

// Text an input method has not yet committed is kept in the layout of the cursor's block, not in
// the document, so it is looked for there.
bool KTTextViewWindowController::isComposing() const
{
    if (!m_textView)
        return false;
    const QTextBlock block = m_textView->textCursor().block();
    return block.isValid() && block.layout() && !block.layout()->preeditAreaText().isEmpty();
}

// Does nothing for a clean note, so a timer that fires after the note was saved some other way is
// harmless.
void KTTextViewWindowController::autosave()
{
    KTDocument *doc = document();
    if (!doc || !doc->model() || !doc->model()->isDirty())
        return;
    // Half a word in an input method is not text yet: wait for it to be committed.
    if (isComposing()) {
        m_autosaveTimer.start(kAutosaveDelay, [this] { autosave(); });
        return;
    }
    // Must come before the save, so that the model holds what was typed and not the text from the
    // last commit.
    commitEditing();
    bool saved = false;
    if (KTDocumentController *controller = KTDocumentController::sharedDocumentController())
        saved = controller->saveThisDocument(doc);
    else
        saved = !doc->save().has_value();
    // A save that failed (a full disk, a read-only folder) is tried again now and then, typing or not.
    if (!saved)
        m_autosaveTimer.start(kAutosaveRetryDelay, [this] { autosave(); });
}

void KTTextViewWindowController::iOS7_PasteFix(GraphicResizableTextView &) { markDirty(); }
