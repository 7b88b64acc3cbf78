// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/customisecolourviewcontroller.h"

#include "platform/data/bundle.h"
#include "themes/colorsets.h"

#include "ui_customisecolourviewcontroller.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

namespace {

// Binds six rows of swatch button and name field to the colour sets by index. A click opens that
// row's own dialog, whose changes go through setColor() into the store and then back out to the
// swatch; typing goes through setColorTitle(). refresh() reads the other way, from the stores to
// the controls, when the widget is built and each time it is shown. Closing only emits a signal.
constexpr QSize kSwatch(28, 16);

QToolButton *button(Ui::CustomiseColourViewController &ui, int index)
{
    // The position in this array is the colour set's index, and nothing checks it here: callers
    // pass 0 to 5. The name fields follow the same order.
    QToolButton *buttons[] = {ui.colorButton0, ui.colorButton1, ui.colorButton2,
                              ui.colorButton3, ui.colorButton4, ui.colorButton5};
    return buttons[index];
}

QLineEdit *nameField(Ui::CustomiseColourViewController &ui, int index)
{
    QLineEdit *fields[] = {ui.colorName0, ui.colorName1, ui.colorName2, ui.colorName3, ui.colorName4, ui.colorName5};
    return fields[index];
}

// Guards the indexed writes and the dialog array. That array has six entries, so ColorSets::count
// must not exceed six.
bool validIndex(int index)
{
    return index >= 0 && index < ColorSets::count;
}

} // namespace

CustomiseColourViewController::CustomiseColourViewController(QWidget *parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CustomiseColourViewController>())
{
    // Creates the widgets, so it comes before any use of m_ui's members.
    m_ui->setupUi(this);
    m_ui->heading->setText(title());
    m_ui->closeButton->setText(closeLabel());
    for (int i = 0; i < ColorSets::count; ++i) {
        button(*m_ui, i)->setIconSize(kSwatch);
        connect(button(*m_ui, i), &QToolButton::clicked, this, [this, i] { chooseColor(i); });
        // textEdited fires for the user's typing but not for setText(), so refresh() does not
        // write titles back to the store.
        connect(nameField(*m_ui, i), &QLineEdit::textEdited, this,
                [this, i](const QString &text) { setColorTitle(i, text); });
    }
    connect(m_ui->closeButton, &QPushButton::clicked, this, &CustomiseColourViewController::closePopover);
    refresh();
}

CustomiseColourViewController::~CustomiseColourViewController()
{
    // The dialogs have no parent to delete them. Entries never opened, or already destroyed, are
    // null, and deleting null does nothing.
    for (const QPointer<QColorDialog> &dialog : m_dialogs)
        delete dialog.data();
}

platform::Color CustomiseColourViewController::color(int index) const
{
    return ColorSets::color(index);
}

void CustomiseColourViewController::setColor(int index, const platform::Color &color)
{
    if (!validIndex(index))
        return;
    // Stored first, because showSwatch() reads the colour back from the store.
    ColorSets::setColor(index, color);
    showSwatch(index);
}

QString CustomiseColourViewController::colorTitle(int index) const
{
    return ColorSets::title(index);
}

void CustomiseColourViewController::setColorTitle(int index, const std::optional<QString> &title)
{
    if (validIndex(index))
        ColorSets::setTitle(index, title);
}

QString CustomiseColourViewController::closeLabel()
{
    return platform::Bundle::main().localizedString(QStringLiteral("Close"));
}

QString CustomiseColourViewController::title()
{
    return platform::Bundle::main().localizedString(QStringLiteral("CustomiseColourViewControllerTitle"));
}

QColorDialog *CustomiseColourViewController::colorDialog(int index) const
{
    // Also null for a valid index whose dialog has not been opened yet.
    return validIndex(index) ? m_dialogs[size_t(index)].data() : nullptr;
}

void CustomiseColourViewController::chooseColor(int index)
{
    if (!validIndex(index))
        return;
    // A reference, so the dialog made below lands in the array and is reused on the next click. If
    // it was destroyed meanwhile, the pointer is null and a new one is made.
    QPointer<QColorDialog> &dialog = m_dialogs[size_t(index)];
    if (!dialog) {
        // Top-level and not owned by the popover, which closes on outside clicks.
        dialog = new QColorDialog;
        dialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
        dialog->setWindowTitle(colorTitle(index));
        // Without buttons there is no accept step: each change of the current colour is stored at
        // once. Alpha is not passed on.
        connect(dialog, &QColorDialog::currentColorChanged, this, [this, index](const QColor &c) {
            if (c.isValid())
                setColor(index, platform::Color::calibratedRGB(c.redF(), c.greenF(), c.blueF()));
        });
    }
    const auto rgba = color(index).rgba();
    {
        // Showing the stored colour is not an edit; unblocked, it would run the handler above and
        // write to the store.
        const QSignalBlocker block(dialog.data());
        dialog->setCurrentColor(QColor::fromRgbF(float(rgba[0]), float(rgba[1]), float(rgba[2])));
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void CustomiseColourViewController::closePopover()
{
    // Hides nothing itself; whoever listens to the signal decides what happens to the popover.
    Q_EMIT colorSetDidChange(this);
}

void CustomiseColourViewController::showEvent(QShowEvent *event)
{
    // Another machine's values may have arrived since this was made.
    refresh();
    QWidget::showEvent(event);
}

void CustomiseColourViewController::refresh()
{
    for (int i = 0; i < ColorSets::count; ++i) {
        showSwatch(i);
        QLineEdit *field = nameField(*m_ui, i);
        // A field being typed in keeps its text and cursor.
        if (!field->hasFocus())
            field->setText(colorTitle(i));
    }
}

void CustomiseColourViewController::showSwatch(int index)
{
    QImage swatch(kSwatch, QImage::Format_ARGB32_Premultiplied);
    swatch.fill(color(index).toQColor());
    QPainter painter(&swatch);
    painter.setPen(QColor(0, 0, 0, 90));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so 28 by 16 is
    // drawn as 27 by 15 to keep the right and bottom edges inside the image.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    button(*m_ui, index)->setIcon(QIcon(QPixmap::fromImage(swatch)));
}
