// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every unit-test binary.

#include "appsupport/xattr.h"
#include "tests/fakes/testservices.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Gives every test its own empty HOME with XDG folders inside, removed afterwards, and standard
// user defaults, settings, a synced store and the tag service in it. After each test no top-level window may be left open.
class FreshHomeListener : public testing::EmptyTestEventListener
{
public:
    void OnTestStart(const testing::TestInfo &) override
    {
        m_home = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/skp-test-XXXXXX"));
        const QString home = m_home->path();
        qputenv("HOME", home.toUtf8());
        const QString config = home + QStringLiteral("/.config");
        const QString data = home + QStringLiteral("/.local/share");
        const QString cache = home + QStringLiteral("/.cache");
        for (const QString &dir : {config, data, cache})
            QDir().mkpath(dir);
        qputenv("XDG_CONFIG_HOME", config.toUtf8());
        qputenv("XDG_DATA_HOME", data.toUtf8());
        qputenv("XDG_CACHE_HOME", cache.toUtf8());
        m_services = std::make_unique<skptest::TestServices>();
        m_services->installBasics();
    }

    void OnTestEnd(const testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList open;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (widget->isVisible()) {
                open.append(describe(widget->metaObject()->className(), widget->windowTitle()));
                widget->close();
            }
        }
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && !window->inherits("QWidgetWindow")) {
                open.append(describe(window->metaObject()->className(), window->title()));
                window->close();
            }
        }
        if (!open.isEmpty())
            ADD_FAILURE() << "top-level windows left open: " << open.join(QStringLiteral(", ")).toStdString();
        m_services.reset();
        m_home.reset();
    }

private:
    static QString describe(const char *className, const QString &title)
    {
        return QString::fromLatin1(className) + QStringLiteral(" \"") + title + u'"';
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<skptest::TestServices> m_services;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The test binaries live in <build>/tests; the program's resources are found from the
    // executable's folder, which is <build>/tests, so both share <build>/share.
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FreshHomeListener);
    return RUN_ALL_TESTS();
}
