// SPDX-License-Identifier: GPL-3.0-or-later
// The main of every unit-test binary.

#include "platform/data/userdefaults.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"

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
// user defaults in it. After each test no top-level window may be left open.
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
        // Kept to the end of the run: services made in one test may still hold the defaults.
        m_defaults.push_back(std::make_unique<platform::UserDefaults>(platform::UserDefaults::standardPath()));
        platform::UserDefaults::setStandard(m_defaults.back().get());
        // The synced store watches the synced folder: it goes with its test.
        m_store = std::make_unique<platform::UbiquitousKeyValueStore>(platform::CloudContainer::defaultContainer(),
                                                                      platform::UbiquitousKeyValueStore::defaultLocalPath());
        platform::UbiquitousKeyValueStore::setDefaultStore(m_store.get());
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
        platform::UbiquitousKeyValueStore::setDefaultStore(nullptr);
        m_store.reset();
        platform::UserDefaults::setStandard(nullptr);
        m_home.reset();
    }

private:
    static QString describe(const char *className, const QString &title)
    {
        return QString::fromLatin1(className) + QStringLiteral(" \"") + title + u'"';
    }

    std::unique_ptr<QTemporaryDir> m_home;
    std::vector<std::unique_ptr<platform::UserDefaults>> m_defaults;
    std::unique_ptr<platform::UbiquitousKeyValueStore> m_store;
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
