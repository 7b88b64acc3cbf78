// SPDX-License-Identifier: GPL-3.0-or-later
// The preferences window on a real X server, for prefs_window.sh: it opens the window on the Key
// Binding pane with the New Note recorder focused, prints where the float-on-top box of the General
// pane will be, and prints every setting that changes with its new value. With SKP_PROBE_SHOTS set
// it draws each pane into a picture instead, for looking at the panes at every scale.

#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "platform/input/shortcut.h"
#include "preferences/preferencecontroller.h"
#include "preferences/preferencepanes.h"
#include "preferences/shortcutrecorder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {

// The program's own codec, as the application hands it to the panes.
std::optional<QVariantMap> probeEncode(const QKeyEvent &event)
{
    const std::optional<platform::Shortcut> shortcut = platform::Shortcut::fromKeyEvent(event);
    return shortcut ? std::optional(shortcut->toStored()) : std::nullopt;
}

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    platform::UserDefaults defaults(platform::UserDefaults::standardPath());
    platform::UserDefaults::setStandard(&defaults);
    PreferenceController preferences(defaults, platform::Bundle::main());
    preferences.paneServices().shortcuts.encode = &probeEncode;
    preferences.paneServices().shortcuts.suspendGrabs = [] { say(QStringLiteral("grabs suspended")); };
    preferences.paneServices().shortcuts.resumeGrabs = [] { say(QStringLiteral("grabs resumed")); };
    QObject::connect(&defaults, &platform::UserDefaults::valueChanged, &app, [&](const QString &key) {
        const QVariant value = defaults.objectForKey(key);
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            say(QStringLiteral("changed %1 flags=%2 key=%3")
                    .arg(key, map.value(QStringLiteral("modifierFlags")).toString(),
                         map.value(QStringLiteral("keyCode")).toString()));
        } else {
            say(QStringLiteral("changed %1 %2").arg(key, value.toString()));
        }
    });
    preferences.openPreferences();
    QMainWindow *window = preferences.window();
    window->setWindowTitle(QStringLiteral("probe-preferences"));
    // With SKP_PROBE_SHOTS=DIR it only draws every pane into DIR/pane-N.png, at the screen's scale.
    if (const QString shots = qEnvironmentVariable("SKP_PROBE_SHOTS"); !shots.isEmpty()) {
        QTimer::singleShot(300, &app, [&, shots] {
            void (PreferenceController::*const panes[])() = {
                &PreferenceController::generalPane, &PreferenceController::displayPane,
                &PreferenceController::skpSizePane, &PreferenceController::keyBindingPane,
                &PreferenceController::infoPane};
            for (int i = 0; i < 5; ++i) {
                (preferences.*panes[i])();
                while (preferences.isAnimatingHeight())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QCoreApplication::processEvents();
                window->grab().save(QStringLiteral("%1/pane-%2.png").arg(shots).arg(i));
                say(QStringLiteral("shot %1 %2x%3").arg(i).arg(window->width()).arg(window->height()));
            }
            app.quit();
        });
        return app.exec();
    }
    QTimer::singleShot(300, &app, [&] {
        preferences.keyBindingPane();
        window->activateWindow();
        preferences.keyBindingViewController()->shortcutControl(4)->setFocus();
        say(QStringLiteral("ready height=%1").arg(window->height()));
    });
    // The script asks for the General pane by writing this key from outside.
    QTimer::singleShot(300, &app, [&] {
        auto *poll = new QTimer(&app);
        QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
            if (!qEnvironmentVariableIsSet("SKP_PROBE_GENERAL_FILE") ||
                !QFile::exists(qEnvironmentVariable("SKP_PROBE_GENERAL_FILE")))
                return;
            poll->stop();
            preferences.generalPane();
            auto *box = preferences.generalViewController()->findChild<QCheckBox *>(QStringLiteral("floatOnTopBox"));
            QCoreApplication::processEvents();
            const QPoint centre = box->mapToGlobal(QPoint(10, box->height() / 2));
            say(QStringLiteral("general box=%1,%2 checked=%3 height=%4")
                    .arg(centre.x())
                    .arg(centre.y())
                    .arg(box->isChecked() ? QStringLiteral("true") : QStringLiteral("false"))
                    .arg(window->height()));
        });
        poll->start(100);
    });
    return app.exec();
}
