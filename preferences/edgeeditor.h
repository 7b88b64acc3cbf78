// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One screen's edge chooser as the General pane drives it: opened with the screen's stored edge
// mask, it reports once when the user is done (or it is told to be done) with the edges chosen.

#include <QObject>

class EdgeEditor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    /// The edges chosen: bits 1 left, 2 right, 4 bottom, 8 top.
    [[nodiscard]] virtual quint32 edgeMask() const = 0;
    /// The index, in the screen list, of the screen it was opened on.
    [[nodiscard]] virtual int screenNumber() const = 0;
    /// Ends editing: closes the overlay and emits ended() (once; later calls do nothing).
    virtual void done() = 0;

Q_SIGNALS:
    void ended(EdgeEditor *editor);
};
