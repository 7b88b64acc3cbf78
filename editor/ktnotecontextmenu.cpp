// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktnotecontextmenu.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/documents/notefileactions.h"
#include "itemlabels/colorlabelmenuitemview.h"
#include "editor/kttextviewwindowcontroller.h"
#include "platform/base/desktopentry.h"
#include "platform/base/workspace.h"
#include "platform/data/bundle.h"
#include "themes/theme.h"
#include "themes/thememanager.h"
#include "themes/ui/themepickermenu.h"
#include "themes/ui/themepickerviews.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QWidgetAction>

namespace {

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

// The untranslated key becomes the object name, so an item can be found whatever language its text
// is shown in. The action is the context of its own connection, so the callable goes when the menu
// deletes the action. An empty `run` is allowed: the item is still listed and a click on it does
// nothing.
QAction *addItem(QMenu &menu, const QString &key, std::function<void()> run)
{
    QAction *action = menu.addAction(localized(key));
    action->setObjectName(key);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] {
        if (run)
            run();
    });
    return action;
}

// The message serves as window title and main text of the box, with `detail` below it. exec()
// spins an event loop of its own until the box is dismissed, so whatever follows a call runs only
// then.
void showError(const KTNoteMenuHooks &hooks, const QString &message, const QString &detail)
{
    if (hooks.showError) {
        hooks.showError(message, detail);
        return;
    }
    QMessageBox box(QMessageBox::Warning, message, message, QMessageBox::Ok);
    box.setInformativeText(detail);
    box.exec();
}

/// The theme pickers' delegate: the controller, for as long as it lives.
class ThemeDelegate : public QObject, public ThemePickerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ThemePickerDelegate)
public:
    ThemeDelegate(KTTextViewWindowController &controller, QObject *parent)
        : QObject(parent), m_controller(&controller), m_alive(controller.lifetime())
    {
    }
    // Once the controller is gone the answer is an empty identifier, and setting a theme does
    // nothing.
    QString themeIdentifier() const override { return m_alive.expired() ? QString() : m_controller->themeIdentifier(); }
    void setThemeIdentifier(const QString &identifier) override
    {
        if (!m_alive.expired())
            m_controller->setThemeIdentifier(identifier);
    }

private:
    KTTextViewWindowController *m_controller;
    // Guards m_controller, which is a bare pointer: each use first checks that this token has not
    // expired.
    std::weak_ptr<void> m_alive;
};

// The view is handed to the QWidgetAction, which owns it from setDefaultWidget() on, and the
// action belongs to the menu, so all of it goes when the menu does.
void addColorItem(QMenu &menu, KTTextViewWindowController &controller)
{
    auto *view = new ColorLabelMenuItemView;
    view->setFixedSize(180, 55);
    view->setLabelTitle(localized(QStringLiteral("Background Color")));
    view->setLabelTitles(KTTextViewWindowController::backgroundColorLabels());
    view->setColors(KTTextViewWindowController::backgroundColors());
    view->setDelegate(&controller);
    auto *action = new QWidgetAction(&menu);
    action->setText(QStringLiteral("Label"));
    action->setObjectName(QStringLiteral("Label"));
    action->setDefaultWidget(view);
    // A pick reaches the controller only while its lifetime token is held, should the menu outlast
    // it.
    const std::weak_ptr<void> alive = controller.lifetime();
    KTTextViewWindowController *target = &controller;
    QObject::connect(view, &ColorLabelMenuItemView::chosen, view, [alive, target, view](int index) {
        if (!alive.expired())
            target->applyLabelToSelectedRows(*view, index);
    });
    menu.addAction(action);
}

// Answers null and adds nothing for an application without a name. The click handler holds copies
// of the application, the path and the hooks, because fillOpenWith passes entries of a local list
// that is gone when an item is chosen.
QAction *addApplication(QMenu &submenu, const platform::DesktopApplication &app, const QString &filePath, bool isDefault,
                        const KTNoteMenuHooks &hooks)
{
    if (app.name.isEmpty())
        return nullptr;
    QString name = app.name;
    if (isDefault)
        name += localized(QStringLiteral(" (Default)"));
    QAction *action = submenu.addAction(name);
    action->setObjectName(app.id);
    action->setToolTip(app.path);
    // A desktop entry names its icon either by absolute path or by theme name:
    // "/usr/share/pixmaps/x.png" is loaded as a file, while "text-editor" is looked up in the icon
    // theme.
    const QIcon icon = QFileInfo(app.icon).isAbsolute() ? QIcon(app.icon) : QIcon::fromTheme(app.icon);
    if (!icon.isNull())
        action->setIcon(QIcon(icon.pixmap(20, 20)));
    QObject::connect(action, &QAction::triggered, action, [app, filePath, hooks] {
        QString reason;
        if (!platform::DesktopEntry::open(app, filePath, &reason))
            showError(hooks, localized(QStringLiteral("The note could not be opened.")), reason);
    });
    return action;
}

} // namespace

namespace KTNoteContextMenu {

QMenu *basicContextualMenu(KTTextViewWindowController &controller, QWidget *parent)
{
    auto *menu = new QMenu(QStringLiteral("Contextual Menu"), parent);
    addColorItem(*menu, controller);
    return menu;
}

// Without a KTDocumentController or a document only the colour item is offered, since the other
// items need the note's file or model. The handlers run after this function has returned, so they
// hold the document through a QPointer and the hooks by value.
QMenu *contextualMenu(KTTextViewWindowController &controller, const KTNoteMenuHooks &hooks, QWidget *parent)
{
    auto *docs = qobject_cast<KTDocumentController *>(platform::DocumentController::sharedDocumentController());
    KTDocument *document = controller.document();
    if (!docs || !document)
        return basicContextualMenu(controller, parent);
    auto *menu = new QMenu(QStringLiteral("Contextual Menu"), parent);
    const QPointer<KTDocument> doc(document);
    // Read once, while the menu is built: it decides between Trash and Close and is the path Open
    // With uses. The built-in reveal and print ask the document for its URL again at the click.
    const QString filePath = document->fileURL().toLocalFile();

    if (KTNoteFileActions::isInsideFolder(filePath, docs->documentsFolderPath()))
        addItem(*menu, QStringLiteral("Move to Trash"), [doc, hooks] {
            if (doc)
                moveToTrash(*doc, hooks);
        });
    else
        addItem(*menu, QStringLiteral("Close"), [doc, hooks] {
            if (doc)
                closeTemporaryDocument(*doc, hooks);
        });
    menu->addSeparator();
    addItem(*menu, QStringLiteral("Reveal in Finder"), hooks.reveal ? hooks.reveal : std::function<void()>([doc] {
        if (doc)
            (void)platform::Workspace::revealInFileManager(doc->fileURL().toLocalFile());
    }));
    DataModel *model = document->model();
    // Renaming is offered only for themes whose identifier begins with "TAB"; without a model or a
    // theme the string is empty and the item is left out.
    const QString themeId = model && model->theme() ? model->theme()->identifier() : QString();
    if (themeId.startsWith(QLatin1String("TAB")))
        addItem(*menu, QStringLiteral("Rename Title"), hooks.rename);
    // A note without a model counts as collapsed and so gets Expand.
    if (model && model->isExpanded())
        addItem(*menu, QStringLiteral("Collapse"), hooks.collapse);
    else
        addItem(*menu, QStringLiteral("Expand"), hooks.expand);

    QMenu *openWith = menu->addMenu(localized(QStringLiteral("Open With")));
    openWith->setTitle(localized(QStringLiteral("Open With")));
    openWith->menuAction()->setObjectName(QStringLiteral("Open With"));
    // Filled when it opens: looking the applications up costs a walk over the desktop entries.
    QObject::connect(openWith, &QMenu::aboutToShow, openWith, [openWith, filePath, hooks] {
        // aboutToShow comes at each opening, so the items of the last one are cleared first;
        // otherwise the list would be doubled the second time.
        openWith->clear();
        fillOpenWith(*openWith, filePath, hooks);
    });
    addItem(*menu, QStringLiteral("Print..."), hooks.print ? hooks.print : std::function<void()>([doc, hooks] {
        if (!doc)
            return;
        // The file holds what is printed.
        doc->saveToURL(doc->fileURL(), doc->fileType(), platform::SaveOperation::Save,
                       [doc, hooks](const std::optional<platform::DocumentError> &) {
                           // The note may have closed while the save was under way, so the pointer
                           // is tested a second time before the document is used.
                           if (!doc)
                               return;
                           platform::DocumentError error;
                           // A null job means that no print operation could be made, and `error`
                           // then supplies the detail to show.
                           if (std::unique_ptr<KTPrintOperation> job = doc->printOperationWithSettings({}, &error))
                               (void)job->run(true);
                           else
                               showError(hooks, localized(QStringLiteral("The note could not be printed.")), error.message);
                       });
    }));
    menu->addSeparator();
    addColorItem(*menu, controller);
    menu->addSeparator();
    // The delegate is a child of the menu and is deleted with it.
    ThemePickerMenu::addThemeItems(*menu, ThemeManager::sharedManager(), new ThemeDelegate(controller, menu));
    menu->addSeparator();
    addItem(*menu, QStringLiteral("Customize Themes..."), hooks.customizeThemes);
    return menu;
}

void fillOpenWith(QMenu &submenu, const QString &filePath, const KTNoteMenuHooks &hooks)
{
    const platform::DesktopEntry::FileApplications apps = platform::DesktopEntry::applicationsForFile(filePath);
    if (apps.defaultApplication)
        addApplication(submenu, *apps.defaultApplication, filePath, true, hooks);
    bool separated = false;
    for (const platform::DesktopApplication &app : apps.others) {
        // addApplication would refuse a nameless entry too, but by then the separator would be in
        // place. Skipping it here means the line appears only when a named application follows.
        if (app.name.isEmpty())
            continue;
        if (!separated) {
            submenu.addSeparator();
            separated = true;
        }
        addApplication(submenu, app, filePath, false, hooks);
    }
}

void moveToTrash(KTDocument &document, const KTNoteMenuHooks &hooks)
{
    QApplication::beep();
    // The callback captures the hooks and not the document, which may be gone by the time the
    // outcome is known.
    KTNoteFileActions::moveNoteToTrash(document, [hooks](bool trashed, const QString &reason) {
        if (!trashed)
            showError(hooks, localized(QStringLiteral("The note could not be moved to the Trash.")), reason);
    });
}

// Makes the same folder test as contextualMenu does for its first item, so the gesture and the
// menu must be changed together. Without a KTDocumentController there is no notes folder to
// compare with, and nothing happens.
void deleteNote(KTDocument &document, const KTNoteMenuHooks &hooks)
{
    auto *docs = qobject_cast<KTDocumentController *>(platform::DocumentController::sharedDocumentController());
    if (!docs)
        return;
    if (KTNoteFileActions::isInsideFolder(document.fileURL().toLocalFile(), docs->documentsFolderPath()))
        moveToTrash(document, hooks);
    else
        closeTemporaryDocument(document, hooks);
}

void closeTemporaryDocument(KTDocument &document, const KTNoteMenuHooks &hooks)
{
    QPointer<KTDocument> held(&document);
    // The rest of the close, run at once or when the poof hook calls it. An animation takes time,
    // so the document is watched through a QPointer and the window hook is copied; if the document
    // has gone by then, neither step runs.
    auto finish = [held, takeDown = hooks.takeDownWindows] {
        if (!held)
            return;
        if (takeDown)
            takeDown();
        held->closeSavingOnlyEdits();
    };
    if (hooks.poof)
        hooks.poof(std::move(finish));
    else
        finish();
}

} // namespace KTNoteContextMenu

// With a live document `finished` is called once on each path, with true only for Renamed. Of the
// other outcomes only Failed shows an error; Unchanged and Refused just report false.
void KTNoteRenamer::renameTo(const QString &name)
{
    if (!m_document)
        return;
    const KTNoteFileActions::RenameResult result = KTNoteFileActions::renameNoteFile(*m_document, name);
    switch (result.outcome) {
    case KTNoteFileActions::RenameOutcome::Renamed:
        // The title comes from the path the file was given, not from `name`, and loses only the
        // last extension: "/notes/a.b.rtf" gives "a.b".
        if (DataModel *model = m_document->model(); model && model->theme())
            model->theme()->setTitle(QFileInfo(result.path).completeBaseName());
        if (finished)
            finished(true);
        return;
    case KTNoteFileActions::RenameOutcome::Failed:
        showError(m_hooks, localized(QStringLiteral("The note could not be renamed.")), result.error);
        break;
    case KTNoteFileActions::RenameOutcome::Unchanged:
    case KTNoteFileActions::RenameOutcome::Refused:
        break;
    }
    if (finished)
        finished(false);
}

// Reported like a rename that did not happen; the file and the title are not touched.
void KTNoteRenamer::renameCancelled()
{
    if (finished)
        finished(false);
}

#include "ktnotecontextmenu.moc"
