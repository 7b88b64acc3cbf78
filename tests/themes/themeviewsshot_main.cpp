// SPDX-License-Identifier: GPL-3.0-or-later
// theme-views-shot: writes pictures of the theme manager window and of a note menu's theme pickers,
// over the built-in collections, to look at them by eye.
//   theme-views-shot [FOLDER]   the pictures, into FOLDER (default: the current folder)
//   theme-views-shot --pick     opens a note menu, prints "cell X Y" (the global centre of the second
//                               recent) and waits for a real click there: prints "picked ID" and
//                               whether the menu closed, then exits (status 1 after 30 s without one)
//   theme-views-shot --drag     shows the manager window, prints "from X Y" (the first row) and "to X Y"
//                               (just inside the top of the third row) and waits for a real drag of
//                               rows: prints the new "order" of keys and the "selected" rows, then exits

#include "appsupport/xattr.h"
#include "tests/fakes/testservices.h"
#include "themes/theme.h"
#include "themes/thememanager.h"
#include "themes/ui/colorscroller.h"
#include "themes/ui/themecollectionmodel.h"
#include "themes/ui/customisecolourviewcontroller.h"
#include "themes/ui/fontwell.h"
#include "themes/ui/popover.h"
#include "themes/ui/themepickermenu.h"
#include "themes/ui/themepickerviews.h"
#include "themes/ui/thememanagerwindowcontroller.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

class Note : public QObject, public ThemePickerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ThemePickerDelegate)
public:
    QString themeIdentifier() const override { return id; }
    void setThemeIdentifier(const QString &identifier) override
    {
        id = identifier;
        if (onPick)
            onPick();
    }
    QString id;
    std::function<void()> onPick;
};

bool save(const QImage &image, const QString &path)
{
    if (!image.save(path)) {
        std::fprintf(stderr, "theme-views-shot: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s: %dx%d pixels\n", qPrintable(path), image.width(), image.height());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool pick = argc > 1 && QByteArray(argv[1]) == "--pick";
    const bool drag = argc > 1 && QByteArray(argv[1]) == "--drag";
    // Pictures are drawn off screen; a pick or a drag needs the real display and its pointer.
    if (!pick && !drag && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings and themes stay out of the pictures.
    QTemporaryDir home;
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        qputenv(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    QApplication app(argc, argv);
    const QString out = argc > 1 && !pick && !drag ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();

    skptest::TestServices services;
    services.installBasics();
    ThemeManager &manager = services.installThemes();
    Theme::setLibrary(&manager);
    const QList<CharacterThemeEntry *> collections = manager.collections();
    if (collections.size() > 1)
        collections.at(1)->setOn(false);
    const QString first = manager.characterIDAtIndex(0, collections.value(0) ? collections.at(0)->key() : QString());
    manager.addToRecents(manager.characterIDAtIndex(1, collections.value(0)->key()));
    manager.addToRecents(first);

    if (pick) {
        Note note;
        note.id = first;
        QMenu menu;
        ThemePickerMenu::addThemeItems(menu, manager, &note);
        note.onPick = [&] {
            std::printf("picked %s\nmenu %s\n", qPrintable(note.id), menu.isVisible() ? "open" : "closed");
            std::fflush(stdout);
            QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
        };
        menu.popup(QPoint(200, 200));
        QTimer::singleShot(500, &menu, [&] {
            auto *recents = menu.findChild<RecentThemeMenuItemView *>();
            if (!recents) {
                std::fprintf(stderr, "theme-views-shot: the menu has no recents\n");
                QCoreApplication::exit(1);
                return;
            }
            const QPoint centre = recents->grid()->mapToGlobal(recents->grid()->rectForCell(1).center());
            std::printf("cell %d %d\n", centre.x(), centre.y());
            std::fflush(stdout);
        });
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
        return app.exec();
    }

    if (drag) {
        ThemeManagerWindowController controller(manager);
        auto *table = controller.window()->findChild<QTableView *>();
        QObject::connect(&controller.model(), &ThemeCollectionModel::rowsDropped, &app, [&](int, int) {
            // After the view's own handling of the finished drag.
            QTimer::singleShot(200, &app, [&] {
                QStringList keys;
                for (const CharacterThemeEntry *e : manager.collections())
                    keys << e->key();
                QStringList rows;
                for (const QModelIndex &i : table->selectionModel()->selectedRows())
                    rows << QString::number(i.row());
                rows.sort();
                std::printf("order %s\nselected %s\nrows %d\n", qPrintable(keys.join(u' ')), qPrintable(rows.join(u' ')),
                            controller.model().rowCount());
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        });
        controller.window()->move(100, 100);
        controller.showWindow();
        QTimer::singleShot(700, &app, [&] {
            const QRect first = table->visualRect(controller.model().index(0, 0));
            const QRect third = table->visualRect(controller.model().index(2, 0));
            const QPoint from = table->viewport()->mapToGlobal(first.center());
            const QPoint to = table->viewport()->mapToGlobal(QPoint(third.center().x(), third.top() + 4));
            std::printf("from %d %d\nto %d %d\n", from.x(), from.y(), to.x(), to.y());
            std::fflush(stdout);
        });
        QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(1); });
        return app.exec();
    }

    bool ok = true;
    {
        ThemeManagerWindowController controller(manager);
        // One bundle of the user's own, which offers its popover.
        if (!collections.isEmpty()) {
            const QString copy = home.path() + QStringLiteral("/My Tabs.notesthemebundle");
            QDir().mkpath(copy);
            const QDir builtIn(collections.constLast()->path());
            for (const QString &file : builtIn.entryList(QDir::Files))
                QFile::copy(builtIn.filePath(file), copy + QLatin1Char('/') + file);
            controller.importFileAtPath(copy);
        }
        controller.window()->resize(420, 360);
        controller.showWindow();
        QApplication::processEvents();
        ok &= save(controller.window()->grab().toImage(), out + QStringLiteral("/theme-manager.png"));
        // The popover of the user's bundle, then its rename form.
        const int last = controller.model().rowCount() - 1;
        controller.showPopover(last, QRect(controller.window()->mapToGlobal(QPoint(380, 150)), QSize(30, 30)));
        QApplication::processEvents();
        ok &= save(controller.popover().grab().toImage(), out + QStringLiteral("/theme-manager-popover.png"));
        controller.rename();
        QApplication::processEvents();
        ok &= save(controller.popover().grab().toImage(), out + QStringLiteral("/theme-manager-rename.png"));
    }
    {
        Note note;
        note.id = first;
        QMenu menu;
        menu.addAction(QStringLiteral("Rename Title"));
        menu.addSeparator();
        ThemePickerMenu::addThemeItems(menu, manager, &note);
        menu.popup(QPoint(0, 0));
        QApplication::processEvents();
        QMenu *sub = nullptr;
        for (QAction *a : menu.actions()) {
            if (a->menu()) {
                sub = a->menu();
                break;
            }
        }
        QImage top = menu.grab().toImage();
        QImage side;
        if (sub) {
            sub->popup(QPoint(menu.width(), 0));
            QApplication::processEvents();
            side = sub->grab().toImage();
        }
        QImage both(top.width() + side.width(), std::max(top.height(), side.height()), QImage::Format_ARGB32);
        both.fill(Qt::transparent);
        QPainter painter(&both);
        painter.drawImage(0, 0, top);
        painter.drawImage(top.width(), 0, side);
        painter.end();
        ok &= save(both, out + QStringLiteral("/theme-picker-menu.png"));
    }
    {
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *colours = new CustomiseColourViewController;
        layout->addWidget(colours);
        auto *well = new FontWell;
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(12.6);
        well->setFont(font);
        well->setColor(QColor(40, 80, 160));
        layout->addWidget(well);
        auto *scroller = new ColorScroller(Qt::Horizontal);
        scroller->setVertical(true);
        scroller->setColor(QColor(254, 243, 139));
        scroller->setRange(0, 100);
        scroller->setPageStep(40);
        layout->addWidget(scroller);
        panel.show();
        QApplication::processEvents();
        ok &= save(panel.grab().toImage(), out + QStringLiteral("/theme-controls.png"));
    }
    return ok ? 0 : 1;
}

#include "themeviewsshot_main.moc"
