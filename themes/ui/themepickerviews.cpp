// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/themepickerviews.h"

#include "platform/data/bundle.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

namespace {

// Shows characters in a grid and carries a click on one to the note. The base view owns the path
// of a pick: the grid reports a cell, the view looks up its identifier, closes the menus and then
// tells the delegate. The two pickers differ in where count and identifiers come from, the
// manager's recent entry or a collection key. The grid shows what it read at its last reload, so a
// change of delegate or key has to be followed by one.
constexpr int kRecentsTallHeight = 100;
constexpr int kRecentsShortHeight = 60;
constexpr int kRecentsPerRow = 5;
constexpr int kGridInset = 10;
constexpr int kHeadingX = 20;
// The heading's line box ends this far below the top.
constexpr int kHeadingBottom = 18;
constexpr int kHeadingPixelSize = 14;

// A missing ID, or one that is not a string, gives an empty string, which the views take as no
// character.
QString idOf(const KTThemeCharacter &character)
{
    const QVariant v = character.value(QStringLiteral("ID"));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

} // namespace

namespace MenuViews {

// Climbs the parent widgets and gathers the menus before hiding the first, so the walk doesn't
// depend on what closing does to the widgets. For a picker under "More Themes..." that makes three
// menus, innermost first.
void closeMenuChain(QWidget *view)
{
    QList<QMenu *> menus;
    for (QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *menu = qobject_cast<QMenu *>(w))
            menus.append(menu);
    }
    for (QMenu *menu : menus)
        menu->hide();
}

} // namespace MenuViews

// No reload is asked for here: the count and the identifiers come from virtual methods of the
// subclasses, which can't be reached until their own constructors run.
ThemePickerView::ThemePickerView(ThemeManager &manager, QWidget *parent) : QWidget(parent), m_manager(manager)
{
    m_grid = new ThemeGrid(this, this);
}

void ThemePickerView::setDelegate(QObject *delegate)
{
    m_delegate = delegate;
    // The note's character is marked from the delegate.
    m_grid->reloadData();
}

ThemePickerDelegate *ThemePickerView::pickerDelegate() const
{
    // The cast succeeds only for a class that names the interface in Q_INTERFACES; otherwise the
    // result is null, no cell is marked and a pick changes nothing.
    return m_delegate ? qobject_cast<ThemePickerDelegate *>(m_delegate.data()) : nullptr;
}

ThemeGridCell ThemePickerView::cellForIndex(int index) const
{
    ThemeGridCell cell;
    const QString identifier = identifierAt(index);
    // The untouched default cell stands for an index with no character.
    if (identifier.isEmpty())
        return cell;
    cell.image = m_manager.imageForThemeID(identifier, KTAnchorSample, nullptr);
    if (const ThemePickerDelegate *d = pickerDelegate())
        cell.selected = d->themeIdentifier() == identifier;
    return cell;
}

bool ThemePickerView::canPick(int, const QString &identifier) const
{
    return !identifier.isEmpty();
}

void ThemePickerView::didSelectCellAtIndex(int index)
{
    // The item's own action first (the note menu gives it none), then the menu closes.
    QMenu *menu = qobject_cast<QMenu *>(parentWidget());
    if (menu) {
        for (QAction *action : menu->actions()) {
            auto *widgetAction = qobject_cast<QWidgetAction *>(action);
            // The view keeps no pointer to its action, so it finds it by the widget the action
            // holds.
            if (widgetAction && widgetAction->defaultWidget() == this) {
                widgetAction->activate(QAction::Trigger);
                break;
            }
        }
    }
    // Both answers are taken before the menus close, since they read the manager and the grid,
    // which may be gone afterwards.
    const QString identifier = identifierAt(index);
    const bool pick = canPick(index, identifier);
    // Keep this view alive through the closing: a hidden menu may delete its items.
    QPointer<ThemePickerView> self(this);
    MenuViews::closeMenuChain(this);
    // self is null once the closing has deleted this view; from then on no member may be used, the
    // delegate pointer included.
    if (!self || !pick)
        return;
    if (ThemePickerDelegate *d = pickerDelegate())
        d->setThemeIdentifier(identifier);
}

RecentThemeMenuItemView::RecentThemeMenuItemView(const QRect &frame, ThemeManager &manager, QWidget *parent)
    : ThemePickerView(manager, parent)
{
    // The frame's own height is ignored, and the count is read just once: 5 recents give 60, 6
    // give 100.
    const int height = manager.recentEntry().characters().size() > kRecentsPerRow ? kRecentsTallHeight
                                                                                   : kRecentsShortHeight;
    setGeometry(frame.x(), frame.y(), frame.width(), height);
    setFixedSize(frame.width(), height);
    m_grid->setGeometry(kGridInset, 0, frame.width() - 2 * kGridInset, ThemeGrid::cellSize);
    m_grid->reloadData();
    // Comes after the reload because it needs the height the grid has with its cells loaded.
    m_grid->move(kGridInset, height - m_grid->height());
}

int RecentThemeMenuItemView::numberOfCells() const
{
    return int(manager().recentEntry().characters().size());
}

QString RecentThemeMenuItemView::identifierAt(int index) const
{
    const QList<KTThemeCharacter> &recents = manager().recentEntry().characters();
    // The range is checked against the current list, which may have become shorter since the grid
    // was loaded.
    return index >= 0 && index < recents.size() ? idOf(recents.at(index)) : QString();
}

bool RecentThemeMenuItemView::canPick(int index, const QString &identifier) const
{
    // A recent whose picture went missing only closes the menu.
    return !identifier.isEmpty() && !m_grid->cellAt(index).image.isNull();
}

void RecentThemeMenuItemView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grid sits on the bottom edge, below the heading.
    m_grid->move(kGridInset, height() - m_grid->height());
}

void RecentThemeMenuItemView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Starting from the menu font keeps the heading in the family of the items around it; only its
    // size is fixed.
    QFont font = QApplication::font("QMenu");
    font.setPixelSize(kHeadingPixelSize);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetricsF metrics(font);
    // The heading's line box ends kHeadingBottom below the top; the baseline lies its descent above.
    const QPointF baseline(kHeadingX, kHeadingBottom - metrics.descent());
    painter.drawText(baseline, platform::Bundle::main().localizedString(QStringLiteral("ThemeCollectionTitleRecents")));
}

ThemeCollectionSubMenuItemView::ThemeCollectionSubMenuItemView(const QRect &frame, ThemeManager &manager,
                                                               QWidget *parent)
    : ThemePickerView(manager, parent)
{
    setGeometry(frame);
    setFixedSize(frame.size());
    // The grid keeps the view's whole width: five cells of a 220-wide menu still fit.
    m_grid->setGeometry(kGridInset, 0, frame.width(), ThemeGrid::cellSize);
    // The key is still empty here; the collection's cells come with setCollectionKey().
    m_grid->reloadData();
}

// The order matters: the reload asks for cells by the stored key, and the view then copies the
// size the grid has after it.
void ThemeCollectionSubMenuItemView::setCollectionKey(const QString &key)
{
    m_collectionKey = key;
    m_grid->reloadData();
    setFixedSize(m_grid->width(), m_grid->height());
}

int ThemeCollectionSubMenuItemView::numberOfCells() const
{
    return manager().numberOfCharactersInCharacterThemeKey(m_collectionKey);
}

QString ThemeCollectionSubMenuItemView::identifierAt(int index) const
{
    return manager().characterIDAtIndex(index, m_collectionKey);
}
