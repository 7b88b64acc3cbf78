// SPDX-License-Identifier: GPL-3.0-or-later
// A helper for the X11 window-service test: an ordinary window that reports clicks, and above it a
// tab-shaped edge window whose input region is only its middle third, with a child window. Prints
// the X ids, then every click each window gets, one line each.

#include "platform/windows/edgewindow.h"
#include "platform/windows/windowlevel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

class Ordinary : public QWidget
{
protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        say(QStringLiteral("below clicked %1 %2").arg(e->position().x()).arg(e->position().y()));
    }
};

class Tab : public platform::EdgeWindow
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.fillRect(QRect(width() / 3, 0, width() / 3, height()), QColor(200, 40, 40));
    }
    void mousePressEvent(QMouseEvent *) override { say(QStringLiteral("tab clicked")); }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Ordinary below;
    below.setWindowTitle(QStringLiteral("probe-below"));
    // "--below X Y W H": only the ordinary window, there (for tests of the real program).
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 6 && args.at(1) == QLatin1String("--below")) {
        below.setGeometry(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt());
        below.show();
        QTimer::singleShot(300, [&] { say(QStringLiteral("ids below=0x%1").arg(below.winId(), 0, 16)); });
        return app.exec();
    }
    below.setGeometry(100, 100, 400, 300);
    below.show();

    Tab tab;
    // y-up: 300 wide and 60 high, its top 160 points below the top of the screen.
    tab.setFrame({150, tab.screen()->geometry().height() - 220.0, 300, 60});
    tab.setInputShape(QRegion(QRect(100, 0, 100, 60)));
    tab.setOpaqueShape(QRegion(QRect(100, 0, 100, 60)));
    tab.setLevel(platform::CGWindowLevelForKey(platform::WindowLevelKey::MainMenu) + 4);
    platform::EdgeWindow child;
    child.setFrame({150, tab.screen()->geometry().height() - 420.0, 300, 200});
    child.setInputShape(QRegion());
    tab.addChildWindow(&child, platform::Stacking::Placement::Below);
    QTimer::singleShot(300, [&] {
        tab.orderFront();
        child.orderFront();
        QTimer::singleShot(300, [&] {
            say(QStringLiteral("ids below=0x%1 tab=0x%2 child=0x%3")
                    .arg(below.winId(), 0, 16).arg(tab.winId(), 0, 16).arg(child.winId(), 0, 16));
        });
    });
    return app.exec();
}
