// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The edge chooser: a dark overlay over one whole screen with a toggle per edge and, on the first
// screen only, a Done button. EdgeChooser shows one overlay per screen; Done on the first ends them
// all, stores each screen's edges and rebuilds the strips.

#include "edgewindows/edgeclick/edgeclick.h"

#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScreen;

class KTEdgeClickSettingViewController : public QWidget
{
    Q_OBJECT
public:
    explicit KTEdgeClickSettingViewController(QWidget *parent = nullptr);

    [[nodiscard]] qint64 edgeMask() const { return m_edgeMask; }
    void setEdgeMask(qint64 mask) { m_edgeMask = mask; }
    [[nodiscard]] qsizetype screenNumber() const { return m_screenNumber; }

    /// Covers `screen` and fades in; the toggles show the mask's edges.
    void showInScreen(QScreen *screen);
    /// Reads the toggles back into the mask (the four edge bits), closes, and tells the delegate.
    void done();

    [[nodiscard]] QPushButton *topButton() const { return m_top; }
    [[nodiscard]] QPushButton *bottomButton() const { return m_bottom; }
    [[nodiscard]] QPushButton *leftButton() const { return m_left; }
    [[nodiscard]] QPushButton *rightButton() const { return m_right; }
    [[nodiscard]] QPushButton *doneButton() const { return m_done; }

Q_SIGNALS:
    void didEnd(KTEdgeClickSettingViewController *controller);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_edgeMask = 0;
    qsizetype m_screenNumber = 0;
    bool m_ended = false;
    QPushButton *m_top;
    QPushButton *m_bottom;
    QPushButton *m_left;
    QPushButton *m_right;
    QPushButton *m_done;
};

/// One overlay per screen for one edit of the edge sets.
class EdgeChooser : public QObject
{
    Q_OBJECT
public:
    /// `finished` runs once every overlay has ended and the masks are stored (rebuild the strips there).
    explicit EdgeChooser(std::function<void()> finished, QObject *parent = nullptr);
    ~EdgeChooser() override;

    void show();
    [[nodiscard]] QList<KTEdgeClickSettingViewController *> overlays() const;

private:
    void ended(KTEdgeClickSettingViewController *overlay);

    std::function<void()> m_finished;
    std::vector<std::unique_ptr<KTEdgeClickSettingViewController>> m_overlays;
};
