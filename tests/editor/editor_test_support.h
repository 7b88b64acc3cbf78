// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers shared by the editor tests.

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace editortest {

/// A PNG of `size` filled with `color`.
inline QByteArray pngBytes(QSize size, QColor color = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Shows `widget` at `size` with the keyboard focus, as an editor on the screen is.
inline void showFocused(QWidget &widget, QSize size = {400, 300})
{
    widget.resize(size);
    widget.show();
    widget.activateWindow();
    widget.setFocus();
    (void)QTest::qWaitForWindowExposed(&widget);
}

} // namespace editortest
