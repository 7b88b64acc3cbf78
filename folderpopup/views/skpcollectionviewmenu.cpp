// SPDX-License-Identifier: GPL-3.0-or-later
// The folder grid's context menu with its label or tag picker, moving files to the Trash, the
// file manager's properties, the preview panel and the file-name tooltip.
#include "folderpopup/views/skpcollectionview.h"

#include "core/access/aliases.h"
#include "appsupport/xattr.h"
#include "core/documents/notefileactions.h"
#include "itemlabels/folderpopuplog.h"
#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/views/skphighlightview.h"
#include "folderpopup/views/skptooltipview.h"
#include "platform/base/desktopentry.h"
#include "platform/base/workspace.h"
#include "platform/data/bundle.h"
#include "platform/files/filelabels.h"
#include "platform/windows/previewpanel.h"
#include "platform/windows/windowlevel.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWidgetAction>

namespace {

std::function<void(QMenu &, const QPoint &)> g_menuPresenter;
std::function<void()> g_tagHelp;

constexpr double kTooltipDelay = 0.5;
constexpr int kTooltipHeight = 32;
constexpr int kTrashSound = 16;

QString localized(const char *key) { return platform::Bundle::main().localizedString(QString::fromUtf8(key)); }

int previewPanelLevel() { return platform::CGWindowLevelForKey(platform::WindowLevelKey::MainMenu) + 4; }

QIcon applicationIcon(const platform::DesktopApplication &app)
{
    if (app.icon.isEmpty())
        return {};
    if (QFileInfo(app.icon).isAbsolute())
        return QIcon(app.icon);
    return QIcon::fromTheme(app.icon);
}

void addAppURL(const platform::DesktopApplication &app, QMenu &menu, const QString &path, bool isDefault)
{
    // An entry without a name cannot be listed.
    if (app.name.isEmpty())
        return;
    QString title = app.name;
    if (isDefault)
        title += localized(" (Default)");
    QAction *action = menu.addAction(applicationIcon(app), title);
    action->setToolTip(app.path);
    QObject::connect(action, &QAction::triggered, &menu, [app, path] {
        QString error;
        if (!platform::DesktopEntry::open(app, path, &error))
            qCWarning(lcFolderPopup) << "Could not open" << path << "with" << app.id << ":" << error;
    });
}

} // namespace

void SKPCollectionView::setMenuPresenterForTesting(std::function<void(QMenu &, const QPoint &)> presenter)
{
    g_menuPresenter = std::move(presenter);
}

void SKPCollectionView::setTagHelpHandler(std::function<void()> handler) { g_tagHelp = std::move(handler); }

void SKPCollectionView::mavericksTagHelp()
{
    if (g_tagHelp)
        g_tagHelp();
}

// ---- Context menu

void SKPCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    rightMouseDown(event->pos(), event->globalPos());
    event->accept();
}

void SKPCollectionView::rightMouseDown(const QPointF &point, const QPoint &globalPosition)
{
    checkContentsValidity();
    m_tooltipTimer.stop();
    const qsizetype index = indexOfItemAtPoint(point);
    const SKPItemEntryPtr entry = itemAtIndex(index);
    if (!entry)
        return;
    showHighlightFullFrame();
    m_highlightedIndex = index;
    showHighlightFrame(frameForItemAtIndex(index), false);
    if (entry->isRevealInFinder())
        return;
    std::unique_ptr<QMenu> menu = createContextMenu(entry);
    if (g_menuPresenter)
        g_menuPresenter(*menu, globalPosition);
    else
        menu->exec(globalPosition);
}

void SKPCollectionView::fillOpenWithMenu(QMenu &menu, const QString &path)
{
    menu.clear();
    const platform::DesktopEntry::FileApplications apps = platform::DesktopEntry::applicationsForFile(path);
    QStringList listed;
    if (apps.defaultApplication) {
        addAppURL(*apps.defaultApplication, menu, path, true);
        listed.append(apps.defaultApplication->id);
    }
    bool separated = false;
    for (const platform::DesktopApplication &app : apps.others) {
        if (listed.contains(app.id))
            continue;
        if (!separated) {
            menu.addSeparator();
            separated = true;
        }
        addAppURL(app, menu, path, false);
        listed.append(app.id);
    }
}

std::unique_ptr<QMenu> SKPCollectionView::createContextMenu(const SKPItemEntryPtr &entry)
{
    m_fileEntryForContextualMenu = entry;
    // Owned by the caller alone: no parent that could delete it while it is shown.
    auto menu = std::make_unique<QMenu>(QStringLiteral("Contextual Menu"));
    if (!entry)
        return menu;
    const QString path = entry->path();
    const qsizetype index = [&] {
        const qsizetype count = numberOfItems();
        for (qsizetype i = 0; i < count; ++i)
            if (itemAtIndex(i) == entry)
                return i;
        return NotFound;
    }();
    const std::optional<QRectF> frame =
        index == NotFound ? std::nullopt : std::optional<QRectF>(frameForItemAtIndex(index));
    QPointer<SKPCollectionView> self(this);

    menu->addAction(localized("Open"), this, [self, entry, frame] {
        if (self)
            self->openEntry(entry, {}, frame);
    });
    QMenu *openWith = menu->addMenu(localized("Open With"));
    openWith->setTitle(localized("Open With"));
    connect(openWith, &QMenu::aboutToShow, openWith, [openWith, path] { fillOpenWithMenu(*openWith, path); });
    menu->addSeparator();
    menu->addAction(localized("Move to Trash"), this, [self, path] {
        if (self)
            self->deleteFileAt(path);
    });
    menu->addSeparator();
    menu->addAction(localized("Get Info"), this, [self, path] {
        if (self)
            self->getInfo(path);
    });
    menu->addAction(localized("Reveal in Finder"), this, [self, entry, frame] {
        if (self)
            self->openEntry(entry, Qt::ControlModifier, frame);
    });
    menu->addAction(localized("Quick Look"), this, [self] {
        if (!self)
            return;
        platform::PreviewPanel::setLevel(previewPanelLevel());
        self->displayPopover(true);
    });
    // No sharing services here: the Share item is left out.
    menu->addSeparator();
    const bool tags = Xattr::finderTagAvailable();
    if (tags)
        menu->addAction(localized("Tags:"))->setEnabled(false);

    auto *picker = new ColorLabelMenuItemView(tags ? QSize(190, 45) : QSize(190, 55));
    if (tags) {
        picker->setDisableHeader(true);
        const Xattr &xattr = Xattr::sharedXattr();
        QStringList names = xattr.finderFavoriteTags().value_or(QStringList());
        // The first position removes every tag; the list's first entry is its placeholder.
        if (names.isEmpty())
            names.append(QString());
        names[0] = localized("Remove All Tags");
        const QList<platform::Color> labelColors = platform::fileLabelColors();
        QList<QColor> colors;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const qint64 number = i == 0 ? 0 : xattr.labelColorIndexForTag(names.at(i));
            colors.append(labelColors.value(number, labelColors.value(0)).toQColor());
        }
        picker->setLabelTitles(names);
        picker->setColors(colors);
    } else {
        picker->setShowMavericksTagHelp(true);
    }
    picker->setDelegate(this);
    auto *labelAction = new QWidgetAction(menu.get());
    labelAction->setText(QStringLiteral("Label"));
    labelAction->setDefaultWidget(picker);
    connect(picker, &ColorLabelMenuItemView::chosen, this, [self, picker](int chosen) {
        if (self)
            self->applyLabelToSelectedRows(*picker, chosen);
    });
    menu->addAction(labelAction);
    menu->addSeparator();
    return menu;
}

void SKPCollectionView::applyLabelToSelectedRows(const ColorLabelMenuItemView &picker, int chosen)
{
    const SKPItemEntryPtr entry = m_fileEntryForContextualMenu;
    if (!entry || entry->path().isEmpty())
        return;
    // The picker may report no circle (-1) or one past its lists.
    if (chosen < 0 || chosen >= picker.colors().size())
        return;
    const QUrl url = QUrl::fromLocalFile(entry->path());
    if (!Xattr::finderTagAvailable()) {
        const QList<platform::Color> labelColors = platform::fileLabelColors();
        const QColor color = picker.colors().at(chosen);
        int number = -1;
        for (int i = 0; i < labelColors.size(); ++i)
            if (labelColors.at(i).toQColor() == color)
                number = i;
        if (number < 0)
            return;
        platform::XattrError error;
        if (!platform::setLabelNumber(entry->path(), number, &error)) {
            qCWarning(lcFolderPopup).noquote() << QStringLiteral("An error occurred: %1").arg(error.message);
            return;
        }
        reloadData();
        return;
    }
    Xattr &xattr = Xattr::sharedXattr();
    if (chosen >= picker.labelTitles().size())
        return;
    const QString name = picker.labelTitles().at(chosen);
    if (chosen == 0) {
        xattr.removeAllTags(url);
    } else if (xattr.tagsAtURL(url).contains(XattrTag(name, 0))) {
        xattr.removeTag(XattrTag(name, 0), url);
    } else {
        // The tag keeps its own colour from the tag list, the one its circle shows.
        xattr.addTag(XattrTag(name, xattr.labelColorIndexForTag(name)), url);
    }
    reloadData();
}

std::optional<QList<int>> SKPCollectionView::currentlySelectedLabels(const ColorLabelMenuItemView &picker) const
{
    const SKPItemEntryPtr entry = m_fileEntryForContextualMenu;
    if (!entry || entry->path().isEmpty())
        return std::nullopt;
    if (!Xattr::finderTagAvailable()) {
        platform::XattrError error;
        const std::optional<int> number = platform::labelNumber(entry->path(), &error);
        if (!number) {
            qCWarning(lcFolderPopup).noquote() << QStringLiteral("An error occurred: %1").arg(error.message);
            return std::nullopt;
        }
        if (*number == 0)
            return std::nullopt;
        const QColor color = platform::fileLabelColors().value(*number).toQColor();
        const qsizetype position = picker.colors().indexOf(color);
        return position < 0 ? std::nullopt : std::optional<QList<int>>(QList<int>{int(position)});
    }
    QList<int> positions;
    for (const XattrTag &tag : Xattr::sharedXattr().tagsAtURL(QUrl::fromLocalFile(entry->path()))) {
        const int position = int(picker.labelTitles().indexOf(tag.name()));
        if (position >= 0 && !positions.contains(position))
            positions.append(position);
    }
    return positions;
}

void SKPCollectionView::deleteFileAt(const QString &path)
{
    QString error;
    if (!KTNoteFileActions::moveToTrash(path, &error)) {
        qCWarning(lcFolderPopup) << "Could not move" << path << "to the Trash:" << error;
        return;
    }
    platform::Workspace::playSystemSound(kTrashSound);
    if (SKPCollectionViewDelegate *d = skpDelegate())
        d->fileModifiedAtPath(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
    hideHighlightFrame();
}

void SKPCollectionView::getInfo(const QString &path)
{
    if (!platform::Workspace::showFileProperties(path))
        qCInfo(lcFolderPopup) << "No file manager shows the properties of" << path;
}

// ---- Preview panel

void SKPCollectionView::showPopover(bool)
{
    const SKPItemEntryPtr entry = itemAtIndex(m_highlightedIndex);
    if (!entry || entry->isRevealInFinder())
        return;
    platform::PreviewPanel::setLevel(previewPanelLevel());
    displayPopover(true);
}

void SKPCollectionView::displayPopover(bool askForAccess)
{
    platform::PreviewPanel::setLevel(previewPanelLevel());
    m_previewIndex = m_highlightedIndex;
    m_previewFrame = m_highlightView ? QRectF(m_highlightView->geometry()) : QRectF();
    if (m_highlightedIndex == NotFound) {
        m_previewFrame = QRectF();
        const qsizetype index = indexOfItemAtPoint(mapFromGlobal(cursorPosition()));
        if (index == NotFound)
            return;
        m_previewIndex = index;
        m_previewFrame = frameForItemAtIndex(index);
    }
    const SKPItemEntryPtr entry = itemAtIndex(m_previewIndex);
    if (!entry)
        return;
    if (entry->isRevealInFinder() || !entry->hasURL()) {
        platform::PreviewPanel::orderOut();
        return;
    }
    const QString path = Aliases::aliasResolvedTest(entry->url, nullptr, askForAccess).toLocalFile();
    if (path.isEmpty() || !Aliases::isAccessible(path)) {
        platform::PreviewPanel::orderOut();
        return;
    }
    const QRectF icon = GridCollectionViewCell::iconFrameForBounds(m_previewFrame, m_listMode);
    const QRect source(mapToGlobal(icon.topLeft().toPoint()), icon.size().toSize());
    platform::PreviewPanel::preview(path, source);
}

// ---- Tooltip

void SKPCollectionView::cellPointerEntered(GridCollectionViewCell &cell)
{
    if (window() && window()->windowOpacity() == 0)
        return;
    setTooltipTargetFrame(QRectF(cell.geometry()));
    setTooltipTitle(cell.text());
    if (cell.titleTruncated())
        showTooltip();
}

void SKPCollectionView::cellPointerExited(GridCollectionViewCell &) { hideTooltip(); }

void SKPCollectionView::showTooltip()
{
    if (m_tooltipView) {
        showTooltipMain();
        return;
    }
    m_tooltipTimer.start(kTooltipDelay, [this] { showTooltipMain(); });
}

void SKPCollectionView::showTooltipMain()
{
    m_tooltipTimer.stop();
    if (!isVisible()) {
        if (m_tooltipWindow)
            m_tooltipWindow->hide();
        return;
    }
    if (!m_tooltipWindow) {
        auto *bubbleWindow = new QWidget(window(), Qt::ToolTip | Qt::FramelessWindowHint);
        bubbleWindow->setAttribute(Qt::WA_TranslucentBackground);
        bubbleWindow->setAttribute(Qt::WA_TransparentForMouseEvents);
        bubbleWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        bubbleWindow->resize(100, kTooltipHeight);
        m_tooltipView = new SKPTooltipView(bubbleWindow);
        m_tooltipView->setGeometry(0, 0, 100, kTooltipHeight);
        m_tooltipWindow = bubbleWindow;
    }
    m_tooltipView->setTitle(m_tooltipTitle);
    const QRectF t = m_tooltipTargetFrame;
    // The cell's bottom-left corner must be in sight.
    if (!QRectF(t.x(), t.bottom() - 1, 1, 1).intersects(QRectF(visibleRect()))) {
        hideTooltip(true);
        return;
    }
    const int w = SKPTooltipView::widthForTitle(m_tooltipTitle);
    const double x = m_listMode ? t.x() + 20 : t.x() + t.width() * 0.5 - w * 0.5;
    const double y = m_listMode ? t.bottom() - 24 : t.bottom() - 26;
    QPoint global = mapToGlobal(QPointF(x, y).toPoint());
    if (const QScreen *screen = QGuiApplication::screenAt(global) ? QGuiApplication::screenAt(global) : this->screen()) {
        const QRect v = screen->availableGeometry();
        global.setX(std::min(std::max(global.x(), v.x()) + w, v.x() + v.width()) - w);
    }
    if (m_tooltipAnimation)
        m_tooltipAnimation->stop();
    m_tooltipView->setOpacity(1.0);
    m_tooltipWindow->setGeometry(QRect(global, QSize(w, kTooltipHeight)));
    m_tooltipView->setGeometry(0, 0, w, kTooltipHeight);
    m_tooltipWindow->show();
    m_tooltipWindow->raise();
}

void SKPCollectionView::hideTooltip(bool animated)
{
    m_tooltipTimer.stop();
    if (!m_tooltipView || m_tooltipView->opacity() != 1.0)
        return;
    if (m_tooltipAnimation)
        m_tooltipAnimation->stop();
    if (!animated) {
        m_tooltipView->setOpacity(0.0);
        // Hidden, not left mapped transparent: without a compositor a clear window shows black.
        if (m_tooltipWindow)
            m_tooltipWindow->hide();
        return;
    }
    auto *fade = new QPropertyAnimation(m_tooltipView, "opacity", m_tooltipView);
    fade->setDuration(250);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QPointer<QWidget> bubbleWindow = m_tooltipWindow;
    connect(fade, &QPropertyAnimation::finished, this, [bubbleWindow] {
        if (bubbleWindow)
            bubbleWindow->hide();
    });
    m_tooltipAnimation = fade;
    m_tooltipView->setOpacity(0.999); // fading: a second hide finds it no longer fully shown
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void SKPCollectionView::moveEvent(QMoveEvent *event)
{
    GridCollectionView::moveEvent(event);
    // Scrolling hides the tooltip at once.
    if (m_tooltipView)
        hideTooltipWithoutAnimation();
}
