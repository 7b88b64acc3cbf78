// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/controller/ktedgedocumentcontroller.h"

#include "appsupport/xattr.h"
#include "core/controller/controllerlog.h"
#include "edges/brinkersextension.h"
#include "framework/ktpath.h"
#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/screens/screen.h"
#include "platform/text/rtfd.h"
#include "platform/text/rtfwriter.h"
#include "platform/base/notificationcenter.h"
#include "settings/settings.h"
#include "themes/theme.h"
#include "themes/titletheme.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QWindow>

namespace {

// Makes new notes and folder items and runs the actions that go over the open documents. A
// creation builds a data model, writes it to a newly named file together with the contents, then
// opens that file through openNewFile(), so a new item is loaded the way an existing file is. A
// failed write or open raises an alert and gives null. The bulk actions loop over ktDocuments(),
// and those that depend on fold or theme state check for a model first, since a document may have
// none. Tab hiding hangs on one timer, which unhideDocuments() restarts and hideDocuments() stops.
constexpr int kAutoHideMs = 4000;

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

/// The title theme of a folder item; null for notes and folder items with a character theme.
TitleTheme *folderTitleTheme(const KTDocument *document)
{
    if (document->fileType() != FolderDocumentType || !document->model() || !document->model()->theme())
        return nullptr;
    Theme *theme = document->model()->theme();
    // The kind() test is what makes the static_cast valid. Callers use the result both as a
    // filter, where null means skip this document, and as the theme itself.
    return theme->kind() == Theme::Kind::TitleTheme ? static_cast<TitleTheme *>(theme) : nullptr;
}

bool isNote(const KTDocument *document)
{
    return document->fileType() == RTFDocumentType || document->fileType() == RTFDDocumentType;
}

/// Creates `path` (it must not exist yet) holding `data`.
bool writeNewFile(const QString &path, const QByteArray &data, QString *error)
{
    QFile file(path);
    // NewOnly makes the open fail when the path already exists. The flush belongs to the test
    // because QFile buffers writes: a full disk may show only when the buffer goes out, after
    // write() has reported the full size.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(data) != data.size() || !file.flush()) {
        *error = file.errorString();
        file.close();
        if (file.exists() && file.size() != data.size())
            file.remove();
        return false;
    }
    return true;
}

} // namespace

KTEdgeDocumentController::KTEdgeDocumentController(KTDocumentControllerOptions options, KTEdgeCreationHooks hooks,
                                                   QObject *parent)
    : KTDocumentController(std::move(options), parent)
    , m_hooks(std::move(hooks))
{
}

KTEdgeDocumentController::~KTEdgeDocumentController()
{
    // The timer's callback holds a bare `this`, so it must not fire once destruction has begun.
    m_hideTimer.stop();
}

bool KTEdgeDocumentController::init()
{
    // Read before the documents open, so their title tabs draw in it from the start.
    TitleTheme::setSkpThemeSelectedTag(
        int(Settings::shared().folderTitleThemeTag()));
    // The result is only passed on: the tabs are unhidden and the observer is added even when the
    // base start-up answers false.
    const bool ok = KTDocumentController::init();
    unhideDocuments();
    platform::NotificationCenter::defaultCenter().addObserver(XattrDidChangeNotification, this,
                                                              [this](const platform::Notification &) { xattrDidChange(); });
    return ok;
}

void KTEdgeDocumentController::xattrDidChange()
{
    // The grid refresh is limited to unfolded documents, while the validity check and the tab
    // redraw reach folded ones too, since their tabs stay on screen.
    for (KTDocument *document : ktDocuments()) {
        if (document->model() && document->model()->isExpanded())
            document->updateCollectionView();
        // The colours of tag names may have changed: a folder item's tab takes its folder's anew.
        document->checkContentsValidity();
        if (KTWindowController *controller = document->windowController())
            controller->updateHeaderWindow();
    }
}

// Null when there is no shared controller or when it is of another class, so callers must check
// the result.
KTEdgeDocumentController *KTEdgeDocumentController::sharedEdgeDocumentController()
{
    return qobject_cast<KTEdgeDocumentController *>(platform::DocumentController::sharedDocumentController());
}

// The two year forms differ for 30 December 2024, which lies in ISO week 1 of 2025: "yyyy" gives
// "20241230", the week-based year would give 2025. The name goes down to the minute only, so two
// items made within one minute get the same string and rely on KTPath::uniqueFilenameForFolder()
// to tell them apart.
QString KTEdgeDocumentController::nowString(const QDateTime &time)
{
    // "yyyy" is the calendar year: around New Year the week-based year names files a year off.
    return QLocale::c().toString(time, QStringLiteral("yyyyMMdd-HHmm"));
}

// The hook stands in for the clock when it is set; file names of dropped and clicked items take
// their time from here.
QDateTime KTEdgeDocumentController::now() const
{
    return m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
}

void KTEdgeDocumentController::activate() const
{
    if (m_hooks.activate)
        m_hooks.activate();
}

KTDocument *KTEdgeDocumentController::edgeClickedOn(qint64 anchor, const KTEdgeContents &contents, const Theme *theme)
{
    // An empty path list does not count as a folder drop. It goes on to createNote(), where it
    // matches no text alternative and gives an empty note, just as a plain click does.
    const bool folderItem = std::holds_alternative<QStringList>(contents) && !std::get<QStringList>(contents).isEmpty();
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(folderItem ? FolderDocumentType : RTFDocumentType);
    model->setDirty(true);

    const platform::Point mouse = platform::Screen::mouseLocation();
    const platform::Screen screen = BrinkersExtension::mouseScreen();
    const platform::Size size = model->contentSize();
    const double w = size.width, h = size.height, t = model->headerHeight();
    // Puts the header on the far side of the contents as seen from the edge: the offset is the
    // contents' extent plus half the header's thickness. With h = 200, t = 20 and the pointer at y
    // = 0 on the bottom edge, the header goes to y = 0 + 200 + 10 = 210. Left and right do the
    // same with the width. Another anchor value leaves the model's own position.
    switch (anchor) {
    case KTAnchorBottom: model->setHeaderPosition({mouse.x, mouse.y + h + t / 2}); break;
    case KTAnchorTop: model->setHeaderPosition({mouse.x, mouse.y - h - t / 2}); break;
    case KTAnchorLeft: model->setHeaderPosition({mouse.x + w + t / 2, mouse.y}); break;
    case KTAnchorRight: model->setHeaderPosition({mouse.x - w - t / 2, mouse.y}); break;
    default: break;
    }
    model->setNearestLocationTo(mouse, screen, KTAnchor(anchor));
    if (theme)
        model->setTheme(theme);

    // Only one item is made per drop: for the paths "/a" and "/b" it is "/b". The call to last()
    // needs a list that is not empty, which folderItem has established.
    KTDocument *document = folderItem ? createFolderItem(*model, std::get<QStringList>(contents).last())
                                      : createNote(*model, contents);
    // Runs whether or not a document came out, so the application also comes forward when an alert
    // was raised.
    activate();
    return document;
}

KTDocument *KTEdgeDocumentController::createFolderItem(const DataModel &model, const QString &folder)
{
    // The model passed in is const, so the folder is set on a copy, and that copy is what gets
    // written.
    std::unique_ptr<DataModel> item = model.copy();
    item->setFolderURL(QUrl::fromLocalFile(folder));
    const QString name = KTPath::uniqueFilenameForFolder(nowString(now()) + QStringLiteral(".ktskp"), skpFolderPath());
    const QString path = QDir(skpFolderPath()).filePath(name);
    QString error;
    if (!writeNewFile(path, item->jsonData(), &error)) {
        // Shown as for a note: a drop that makes nothing must say so, and offers no first-item notice.
        qCWarning(lcDocumentController).noquote() << QStringLiteral("** Writing error *** %1: %2").arg(path, error);
        alert(localized(QStringLiteral("The document could not be saved.")), path + u'\n' + error);
        return nullptr;
    }
    KTDocument *document = openNewFile(path);
    // Shown only once the item is really open. The hook is called after each success and gets the
    // key along with the message, so holding the notice to one time is its task.
    if (document && m_hooks.showNotice)
        m_hooks.showNotice(localized(QStringLiteral("SKPFirstCreationWarningMessage")),
                           QStringLiteral("SKPFirstCreationWarning"));
    return document;
}

KTDocument *KTEdgeDocumentController::createNote(const DataModel &model, const KTEdgeContents &contents)
{
    // Stays empty for a click and for an empty path list, as neither branch below matches them.
    // Plain text takes the default attributes from the hook, rich text keeps its own.
    platform::AttributedString text;
    if (const auto *plain = std::get_if<QString>(&contents))
        text = platform::AttributedString(*plain, m_hooks.defaultTextAttributes ? m_hooks.defaultTextAttributes()
                                                                                 : platform::TextAttributes{});
    else if (const auto *rich = std::get_if<platform::AttributedString>(&contents))
        text = *rich;
    // Attachments need the package form, so this one flag decides the document type, the extension
    // and the writer, which must agree.
    const bool rtfd = text.containsAttachments();

    platform::DocumentAttributes attributes;
    attributes.documentType = rtfd ? platform::DocumentType::RTFD : platform::DocumentType::RTF;
    // The note's state travels as JSON in the comment field of the text file.
    // KTDocument::readFromFileWrapper() loads it back from there, which is how the position and
    // theme chosen above reach the opened document.
    attributes.comment = QString::fromUtf8(model.jsonData());
    const qint64 colorIndex = Settings::shared().defaultBackgroundColor();
    const QList<platform::Color> colors = m_hooks.backgroundColors ? m_hooks.backgroundColors() : QList<platform::Color>{};
    // Index 0 is white, which is never written as a background.
    if (colorIndex > 0 && colorIndex < colors.size())
        attributes.backgroundColor = colors.at(colorIndex);

    const QString extension = rtfd ? QStringLiteral(".rtfd") : QStringLiteral(".rtf");
    const QString name = KTPath::uniqueFilenameForFolder(nowString(now()) + extension, documentsFolderPath());
    const QString path = QDir(documentsFolderPath()).filePath(name);
    QString error;
    // The package writer gives every attachment a safe, unique name inside the package.
    const bool written = rtfd ? platform::writeRtfd(path, text, attributes, &error)
                              : writeNewFile(path, platform::writeRtf(text, attributes), &error);
    if (!written) {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("cannot write %1: %2").arg(path, error);
        alert(localized(QStringLiteral("The document could not be saved.")), path + u'\n' + error);
        return nullptr;
    }
    return openNewFile(path);
}

KTDocument *KTEdgeDocumentController::openNewFile(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    // Recorded before the open, so the next rescan sees the date it expects and does not revert.
    const QDateTime date = platform::Document::modificationDateOfItem(url);
    // The completion below writes to this local by reference and the function returns it right
    // after the call, so the completion has to run before openDocumentWithContentsOfURL() returns.
    KTDocument *opened = nullptr;
    openDocumentWithContentsOfURL(url, true,
                                  [&](platform::Document *document, bool, const std::optional<platform::DocumentError> &error) {
                                      if (!document) {
                                          alert(localized(QStringLiteral("The document could not be opened.")),
                                            path + u'\n' + (error ? error->message : QString()));
                                          return;
                                      }
                                      // An unchecked cast: it relies on this controller's
                                      // documents being KTDocument objects.
                                      opened = static_cast<KTDocument *>(document);
                                      opened->setModificationDate(date);
                                      opened->expand();
                                  });
    return opened;
}

KTDocument *KTEdgeDocumentController::newDocument()
{
    // No pointer position or anchor is involved here, unlike edgeClickedOn(), so the default
    // model's placement is written as it is. The default text attributes and background colour are
    // not applied either.
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(QString());
    model->setDirty(true);
    platform::DocumentAttributes attributes;
    attributes.documentType = platform::DocumentType::RTF;
    attributes.comment = QString::fromUtf8(model->jsonData());
    const QString path = QDir(documentsFolderPath())
                             .filePath(KTPath::uniqueFilenameForFolder(QStringLiteral("Untitled.rtf"), documentsFolderPath()));
    QString error;
    if (!writeNewFile(path, platform::writeRtf(platform::AttributedString(), attributes), &error)) {
        alert(localized(QStringLiteral("The document could not be saved.")), path + u'\n' + error);
        return nullptr;
    }
    return openNewFile(path);
}

void KTEdgeDocumentController::findNotes(const QString &string)
{
    for (KTDocument *document : ktDocuments())
        if (isNote(document))
            document->findNotes(string);
}

void KTEdgeDocumentController::expandAll()
{
    const QList<KTDocument *> documents = ktDocuments();
    // Only attached documents count as folded here: a detached folded record (hand-edited or
    // written elsewhere) would otherwise keep Expand All from ever folding.
    const bool anyFolded = std::any_of(documents.begin(), documents.end(), [](KTDocument *d) {
        return d->model() && !d->model()->isExpanded() && !d->model()->isDetached();
    });
    for (KTDocument *document : documents) {
        if (!document->model())
            continue;
        // Folding takes in detached documents as well; only the unfolding branch leaves them out.
        if (!anyFolded)
            document->collapse();
        else if (!document->model()->isExpanded() && !document->model()->isDetached())
            document->expand();
    }
}

void KTEdgeDocumentController::alignAll()
{
    for (KTDocument *document : ktDocuments()) {
        DataModel *model = document->model();
        if (!model || model->isDetached())
            continue;
        // Calling expand() on an unfolded document, or collapse() on a folded one, keeps its fold
        // state and is used here to place it again.
        if (model->isExpanded())
            document->expand();
        // The state is read afresh through the document, not from `model`, because expand() has
        // run in between and may have changed it.
        if (document->model() && !document->model()->isExpanded() && !document->model()->isDetached())
            document->collapse();
    }
}

void KTEdgeDocumentController::setTransparency(double transparency)
{
    for (KTDocument *document : ktDocuments())
        document->setTransparency(transparency);
}

void KTEdgeDocumentController::unhideDocuments()
{
    // Every tab asks the settings how it floats: the file is looked at once for all of them.
    const platform::UserDefaults::SteadyReads steadyReads;
    // Stopped first so that the delay counts from the latest call, and so that no earlier
    // countdown survives when auto-hide has been switched off meanwhile.
    m_hideTimer.stop();
    // The timer takes seconds: 4000 / 1000.0 gives 4.0.
    if (Settings::shared().autoHide())
        m_hideTimer.start(kAutoHideMs / 1000.0, [this] { hideDocuments(); });
    for (KTDocument *document : ktDocuments())
        document->unhide();
}

void KTEdgeDocumentController::hideDocuments()
{
    m_hideTimer.stop();
    // Unfolded documents stay visible, so a note being read does not vanish when the timer fires.
    for (KTDocument *document : ktDocuments())
        if (document->model() && !document->model()->isExpanded())
            document->hide();
}

void KTEdgeDocumentController::setHeaderSize(double size)
{
    KTDocumentController::setHeaderSize(size);
    ThemeManager &themes = ThemeManager::sharedManager();
    const QList<Theme *> prototypes = themes.allThemes();
    themes.clearSVGCache();
    // Maps the size linearly to a scale: 0 gives 0.2, 50 gives 0.6 and 100 gives 1.0, so a tab
    // never shrinks to nothing within the range.
    const double scale = size * 0.008 + 0.2;
    for (Theme *theme : prototypes)
        theme->setScale(scale);
    // Each document's model has a theme of its own beside the shared prototypes, so it is scaled
    // separately. scaleChanged() comes after that, when the new scale is in place.
    for (KTDocument *document : ktDocuments()) {
        if (document->model() && document->model()->theme())
            document->model()->theme()->setScale(scale);
        document->scaleChanged();
    }
    // Brings hidden tabs back so the new size can be seen, and restarts the auto-hide countdown.
    unhideDocuments();
}

void KTEdgeDocumentController::applicationWillResignActive()
{
    if (!Settings::shared().closeWhenInactive())
        return;
    for (KTDocument *document : ktDocuments())
        if (document->model() && document->model()->isExpanded() && !document->model()->isDetached())
            document->collapse();
}

void KTEdgeDocumentController::toggleMiniTheme(bool mini)
{
    for (KTDocument *document : ktDocuments()) {
        const TitleTheme *current = folderTitleTheme(document);
        if (!current)
            continue;
        // Only the two types that are each other's counterpart are switched: 0 becomes mini, 1
        // becomes normal. A theme already in the wanted form, or of another type, is kept, though
        // its header is still redrawn below.
        if ((mini && current->titleThemeType() == 0) || (!mini && current->titleThemeType() == 1)) {
            if (const Theme *prototype =
                    ThemeManager::sharedManager().themeForKey(mini ? QStringLiteral("miniktskp") : QStringLiteral("ktskp"))) {
                // Copied out before setTheme() replaces the theme they come from. The new theme is
                // then fetched through the model and given the three values, because the prototype
                // knows nothing of this item.
                const double scale = current->scale();
                const QString title = current->title();
                const QVariantMap userInfo = current->userInfo();
                document->model()->setTheme(prototype);
                Theme *made = document->model()->theme();
                made->setScale(scale);
                made->setTitle(title);
                made->setUserInfo(userInfo);
            }
        }
        if (KTWindowController *controller = document->windowController())
            controller->updateHeaderWindow();
    }
}

void KTEdgeDocumentController::toggleSKPColorTheme()
{
    platform::NotificationCenter::defaultCenter().post(colorThemeDidChangeNotification);
    // Notes and folder items with a character theme are passed over, as folderTitleTheme() gives
    // null for them.
    for (KTDocument *document : ktDocuments())
        if (folderTitleTheme(document))
            if (KTWindowController *controller = document->windowController())
                controller->updateHeaderWindow();
}

// Unlike the refresh in xattrDidChange(), this one also drops the cached icons, and it does not
// ask whether the item is unfolded.
void KTEdgeDocumentController::updateCollectionViews()
{
    for (KTDocument *document : ktDocuments())
        if (folderTitleTheme(document))
            document->updateCollectionViewClearingIconCache();
}
