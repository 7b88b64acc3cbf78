// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/welcomewindowcontroller.h"

#include "appsupport/ovmanager.h"
#include "platform/data/bundle.h"

#include "ui_welcomewindowcontroller.h"

namespace {

// Fills the first-start dialog with localized texts and ties its two push buttons to the callbacks
// given to the constructor. The tutorial button runs the help callback and leaves the dialog open.
// The start button passes on the check box state, then closes; the box itself has no handler, so
// ticking it has no effect before that.
QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

} // namespace

WelcomeWindowController::WelcomeWindowController(std::function<bool(bool)> setLaunchOnStartup,
                                                 std::function<void()> showHelp, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::WelcomeWindowController>())
    , m_setLaunchOnStartup(std::move(setLaunchOnStartup))
    , m_showHelp(std::move(showHelp))
{
    m_ui->setupUi(this);
    // close() merely hides the window; whoever created it still owns it and may show it again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    const OVManager manager;
    setWindowTitle(manager.displayName());
    m_ui->iconView->setPixmap(
        QPixmap::fromImage(manager.appIcon().qimage()).scaled(96, 96, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_ui->titleLabel->setText(localized(QStringLiteral("Welcome Message")));
    // The whole English sentence is the lookup key, double space included, so a change here must
    // be matched in the string table.
    m_ui->tutorialLabel->setText(localized(
        QStringLiteral("Do you want to watch quick tutorial video?  It will be opened in your web browser.")));
    m_ui->tutorialButton->setText(localized(QStringLiteral("Quick Tutorial")));
    m_ui->loginLabel->setText(localized(QStringLiteral("Do you want to start on launch?")));
    m_ui->loginButton->setText(localized(QStringLiteral("Start at login")));
    m_ui->startButton->setText(localized(QStringLiteral("Skip Tutorial")));
    connect(m_ui->tutorialButton, &QPushButton::clicked, this, &WelcomeWindowController::showTutorial);
    connect(m_ui->startButton, &QPushButton::clicked, this, &WelcomeWindowController::start);
}

// Defined here, where the Ui class is complete: the header just forward-declares it, and
// unique_ptr needs the full type to delete it.
WelcomeWindowController::~WelcomeWindowController() = default;

QAbstractButton *WelcomeWindowController::tutorialButton() const
{
    return m_ui->tutorialButton;
}

QAbstractButton *WelcomeWindowController::startButton() const
{
    return m_ui->startButton;
}

QAbstractButton *WelcomeWindowController::loginButton() const
{
    return m_ui->loginButton;
}

void WelcomeWindowController::showTutorial()
{
    // Calling an empty std::function would throw.
    if (m_showHelp)
        m_showHelp();
}

void WelcomeWindowController::start()
{
    if (m_setLaunchOnStartup)
        m_setLaunchOnStartup(m_ui->loginButton->isChecked());
    close();
}
