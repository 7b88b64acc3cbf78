// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statusmenu.h"
#include "platform/base/filetypes.h"

#include "appsupport/ovmanager.h"
#include "core/controller/ktdocumentcontroller.h"
#include "edges/brinkersextension.h"
#include "platform/data/bundle.h"
#include "platform/input/shortcut.h"
#include "settings/settings.h"
#include "themes/theme.h"
#include "themes/thememanager.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QMenu>
#include <QPainter>

#include <cmath>

namespace {

constexpr KTAnchor kSampleAnchor = 4; // a character's sample picture

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

/// "Title\tCtrl+Alt+T" when the shortcut setting holds one: shown, not bound.
QString withShortcut(const QString &title, int shortcutIndex)
{
    const std::optional<platform::Shortcut> shortcut =
        platform::Shortcut::fromStored(Settings::shared().storedShortcut(shortcutIndex));
    const QString text = shortcut ? shortcut->displayText() : QString();
    return text.isEmpty() ? title : title + u'\t' + text;
}

bool isNote(const KTDocument *document)
{
    return document->fileType() == RTFDocumentType || document->fileType() == RTFDDocumentType;
}

void addDisabled(QMenu *menu, const QString &title)
{
    menu->addAction(title)->setEnabled(false);
}

// A square of `side` points at the largest screen ratio, which the theme samples are drawn at: a
// menu on a scaled screen would show a picture of one pixel a point blurred.
QImage transparentSquare(int side)
{
    const double scale = BrinkersExtension::maximumScaleFactor();
    const int pixels = int(std::ceil(side * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

StatusMenu::StatusMenu(StatusMenuActions actions, KTDocumentController *controller, QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_controller(controller)
    , m_menu(std::make_unique<QMenu>(QStringLiteral("Dock Menu")))
{
    connect(m_menu.get(), &QMenu::aboutToShow, this, &StatusMenu::update);
    // "Bring to Front" follows the float setting at once, also while the menu is open.
    connect(&Settings::shared(), &Settings::valueChanged, this, [this](const QString &key) {
        if (key == QStringLiteral("KTFloatOnTop"))
            applyFloatOnTop();
    });
    update();
}

StatusMenu::~StatusMenu() = default;

KTDocumentController *StatusMenu::controller() const
{
    return m_controller ? m_controller.data() : KTDocumentController::sharedDocumentController();
}

QAction *StatusMenu::addItem(const QString &title, const std::function<void()> &action)
{
    QAction *item = m_menu->addAction(title);
    if (action)
        connect(item, &QAction::triggered, this, [action] { action(); });
    return item;
}

void StatusMenu::applyFloatOnTop()
{
    if (m_bringToFront)
        m_bringToFront->setVisible(!Settings::shared().floatOnTop());
}

void StatusMenu::update()
{
    // The old submenu may be the one being shown: let it go once control returns to the loop.
    if (m_documents)
        m_documents->deleteLater();
    m_menu->clear();

    addItem(QStringLiteral("Find Notes"), m_actions.findNotes);
    m_menu->addSeparator();
    m_bringToFront = addItem(withShortcut(localized(QStringLiteral("Bring to Front")), 1), m_actions.bringToFront);
    applyFloatOnTop();

    const QList<KTDocument *> documents = controller() ? controller()->ktDocuments() : QList<KTDocument *>{};
    const bool allExpanded = !documents.isEmpty() && std::all_of(documents.begin(), documents.end(), [](KTDocument *d) {
        return d->model() && d->model()->isExpanded();
    });
    QAction *expand = addItem(
        withShortcut(localized(allExpanded ? QStringLiteral("Collapse All") : QStringLiteral("Expand All")), 2),
        m_actions.expandAll);
    expand->setEnabled(!documents.isEmpty());
    addItem(localized(QStringLiteral("New Note")), m_actions.newNote);

    m_documents = new QMenu(QStringLiteral("Documents"), m_menu.get());
    connect(m_documents, &QMenu::aboutToShow, this, &StatusMenu::fillDocuments);
    m_menu->addAction(localized(QStringLiteral("Documents")))->setMenu(m_documents);

    m_menu->addSeparator();
    addItem(localized(QStringLiteral("Preferences...")), m_actions.showPreferences);
    m_menu->addSeparator();
    addItem(localized(QStringLiteral("Quick Tutorial")), m_actions.showHelp);
    // The store page and the maker's site have no counterpart here, and no sharing services
    // offer "Tell Friends": the help page is the one link.
    m_menu->addSeparator();
    addItem(localized(QStringLiteral("Quit %@")).replace(QStringLiteral("%@"), OVManager().displayName()),
            m_actions.quit);
}

QImage StatusMenu::themeSample(const QString &themeIdentifier)
{
    QImage image = transparentSquare(40);
    const QImage sample = ThemeManager::sharedManager().imageForThemeID(themeIdentifier, kSampleAnchor, nullptr);
    if (!sample.isNull()) {
        QPainter painter(&image);
        // Centred across, standing on the bottom edge; what lies above 40 points is cut.
        const double w = sample.width() / sample.devicePixelRatio();
        const double h = sample.height() / sample.devicePixelRatio();
        painter.drawImage(QRectF((40 - w) / 2, 40 - h, w, h), sample);
    }
    return image;
}

QImage StatusMenu::colorDot(const QColor &background)
{
    QImage image = transparentSquare(32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hsv = background.toHsv();
    // Lighter at the top, darker at the bottom.
    QLinearGradient gradient(QPointF(0, 8), QPointF(0, 24));
    gradient.setColorAt(0, QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF() * 0.8, hsv.valueF(), 1));
    gradient.setColorAt(0.5, background);
    gradient.setColorAt(1, QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), hsv.valueF() * 0.9, 1));
    painter.setBrush(gradient);
    painter.setPen(QPen(QColor(0, 0, 0, 51), 1));
    painter.drawEllipse(QRectF(8, 8, 16, 16));
    return image;
}

void StatusMenu::fillDocuments()
{
    QMenu *menu = m_documents;
    if (!menu)
        return;
    // Emptied first: Qt asks for the submenu each time the pointer comes back to it.
    for (QMenu *old : menu->findChildren<QMenu *>(Qt::FindDirectChildrenOnly))
        old->deleteLater();
    menu->clear();

    QList<KTDocument *> notes, folders;
    for (KTDocument *document : controller() ? controller()->ktDocuments() : QList<KTDocument *>{}) {
        if (isNote(document))
            notes << document;
        else if (document->fileType() == FolderDocumentType)
            folders << document;
    }
    const auto addDocument = [&](KTDocument *document, const QString &title, const QIcon &icon) {
        QAction *item = menu->addAction(icon, title);
        const QPointer<KTDocument> target(document);
        connect(item, &QAction::triggered, this, [target] {
            if (target)
                target->expand();
        });
        if (m_actions.contextMenuFor)
            if (QMenu *context = m_actions.contextMenuFor(*document, menu)) {
                // Owned by this list, so the next filling (or the tray menu's end) removes it: the
                // menus come without a parent, and an action does not own its menu.
                context->setParent(menu, context->windowFlags());
                item->setMenu(context);
            }
    };

    if (!notes.isEmpty()) {
        addDisabled(menu, localized(QStringLiteral("Notes List")));
        for (KTDocument *note : notes) {
            const QString identifier =
                note->model() && note->model()->theme() ? note->model()->theme()->identifier() : QString();
            if (identifier.startsWith(QStringLiteral("TAB"))) {
                const QColor background =
                    note->backgroundColor() ? note->backgroundColor()->toQColor() : QColor(Qt::white);
                addDocument(note, QFileInfo(note->fileURL().toLocalFile()).completeBaseName(),
                            QIcon(QPixmap::fromImage(colorDot(background))));
            } else {
                addDocument(note, QString(), QIcon(QPixmap::fromImage(themeSample(identifier))));
            }
        }
        if (!folders.isEmpty())
            menu->addSeparator();
    }
    if (!folders.isEmpty()) {
        addDisabled(menu, localized(QStringLiteral("Skiffpane List")));
        for (KTDocument *folder : folders) {
            const QString path = folder->model() ? folder->model()->folderURL().toLocalFile() : QString();
            if (path.isEmpty())
                continue;
            const QIcon icon = platform::iconForFileType(platform::fileTypeByName(path, QFileInfo(path).isDir()));
            addDocument(folder, QFileInfo(path).fileName(), QIcon(icon.pixmap(20, 20)));
        }
    }
    if (notes.isEmpty() && folders.isEmpty())
        addDisabled(menu, localized(QStringLiteral("No documents")));
}
