// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"

#include "platform/data/bundle.h"
#include "platform/screens/screen.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>

namespace {

// Lets the user pick, on a dark overlay over each screen, which edges take clicks and drops.
// EdgeChooser::show() makes one overlay per screen and hands it the stored mask, which
// showInScreen() turns into checked buttons. Done on the first screen's overlay reads the buttons
// back into a mask and emits didEnd; EdgeChooser::ended() stores that mask and ends the other
// overlays the same way. The finished callback runs last, when the masks of all screens are
// stored.
QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

QPushButton *toggle(const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(localized(key), parent);
    button->setCheckable(true);
    button->setMinimumWidth(120);
    return button;
}

} // namespace

KTEdgeClickSettingViewController::KTEdgeClickSettingViewController(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool)
    , m_top(toggle(QStringLiteral("Top"), this))
    , m_bottom(toggle(QStringLiteral("Bottom"), this))
    , m_left(toggle(QStringLiteral("Left"), this))
    , m_right(toggle(QStringLiteral("Right"), this))
    , m_done(new QPushButton(localized(QStringLiteral("Done Editing Edge")), this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *description = new QLabel(localized(QStringLiteral("Choose edges you want to enable for Click to Create")), this);
    description->setStyleSheet(QStringLiteral("color: white; font-size: 18pt;"));
    description->setAlignment(Qt::AlignCenter);
    // Wrapped: on one line it would widen the overlay past a small or scaled screen's edge.
    description->setWordWrap(true);
    auto *grid = new QGridLayout(this);
    grid->addWidget(m_top, 0, 1, Qt::AlignHCenter | Qt::AlignTop);
    grid->addWidget(m_left, 1, 0, Qt::AlignLeft | Qt::AlignVCenter);
    auto *centre = new QVBoxLayout;
    centre->addStretch();
    centre->addWidget(description);
    centre->addWidget(m_done, 0, Qt::AlignHCenter);
    centre->addStretch();
    grid->addLayout(centre, 1, 1);
    grid->addWidget(m_right, 1, 2, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(m_bottom, 2, 1, Qt::AlignHCenter | Qt::AlignBottom);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    connect(m_done, &QPushButton::clicked, this, &KTEdgeClickSettingViewController::done);
}

void KTEdgeClickSettingViewController::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The alpha comes to int(216.75) = 216, so the desktop stays faintly visible through the
    // overlay.
    painter.fillRect(rect(), QColor(0, 0, 0, int(0.85 * 255)));
}

void KTEdgeClickSettingViewController::showInScreen(QScreen *screen)
{
    // Numbered as the strips number them: the primary screen first.
    const QList<platform::Screen> screens = platform::Screen::screens();
    // indexOf() gives -1 for a screen that is not in the list; it then counts as screen 0 and
    // shows the Done button.
    m_screenNumber = std::max<qsizetype>(0, screens.indexOf(platform::Screen(screen)));
    // Only the first screen's overlay ends the edit.
    m_done->setVisible(m_screenNumber == 0);
    const EdgeClick::EdgeToggles toggles = EdgeClick::togglesForMask(m_edgeMask);
    m_top->setChecked(toggles.top);
    m_bottom->setChecked(toggles.bottom);
    m_left->setChecked(toggles.left);
    m_right->setChecked(toggles.right);
    if (screen)
        setGeometry(screen->geometry());
    // Fully clear before show(), so the overlay does not flash at full strength. The animation has
    // no start value and therefore begins from this 0.
    setWindowOpacity(0);
    show();
    raise();
    activateWindow();
    auto *fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(250);
    fade->setEndValue(1.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void KTEdgeClickSettingViewController::done()
{
    // Ending is passed from overlay to overlay, and each calls done() on the others. Without this
    // guard the calls would never stop.
    if (m_ended)
        return;
    m_ended = true;
    // The values follow the field order of EdgeToggles: top, bottom, left, right. With Top and
    // Left checked the mask is 8 + 1 = 9.
    m_edgeMask = EdgeClick::maskForToggles(
        {m_top->isChecked(), m_bottom->isChecked(), m_left->isChecked(), m_right->isChecked()});
    close();
    Q_EMIT didEnd(this);
}

EdgeChooser::EdgeChooser(std::function<void()> finished, QObject *parent)
    : QObject(parent)
    , m_finished(std::move(finished))
{
}

EdgeChooser::~EdgeChooser() = default;

void EdgeChooser::show()
{
    // Overlays of an earlier edit are kept until here, since ended() still reads them after they
    // have closed.
    m_overlays.clear();
    const QList<platform::Screen> screens = platform::Screen::screens();
    for (qsizetype i = 0; i < screens.size(); ++i) {
        auto overlay = std::make_unique<KTEdgeClickSettingViewController>();
        // The mask must be in place before showInScreen(), which sets the buttons from it.
        overlay->setEdgeMask(EdgeClick::edgeMaskForScreen(i));
        connect(overlay.get(), &KTEdgeClickSettingViewController::didEnd, this, &EdgeChooser::ended);
        overlay->showInScreen(screens[i].qScreen());
        m_overlays.push_back(std::move(overlay));
    }
}

QList<KTEdgeClickSettingViewController *> EdgeChooser::overlays() const
{
    QList<KTEdgeClickSettingViewController *> list;
    for (const auto &overlay : m_overlays)
        list << overlay.get();
    return list;
}

void EdgeChooser::ended(KTEdgeClickSettingViewController *overlay)
{
    // Runs once per overlay, nested: with three screens, Done on screen 0 stores mask 0 and calls
    // done() on overlay 1, whose own ended() stores mask 1 and ends overlay 2. Back in the outer
    // loop, done() on overlay 2 returns at once.
    EdgeClick::setEdgeMaskForScreen(overlay->screenNumber(), overlay->edgeMask());
    // The first screen's Done ends the others too.
    for (const auto &other : m_overlays)
        if (other.get() != overlay)
            other->done();
    // The nested calls carry other screen numbers, so only the outermost one, for screen 0,
    // reports the end.
    if (overlay->screenNumber() == 0 && m_finished)
        m_finished();
}
