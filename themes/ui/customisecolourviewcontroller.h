// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The popover content in which the user recolours and renames the six note colours. It keeps no
// state of its own: every control reads and writes the colour sets' stores directly, so two of
// these, or one and the note menu, never disagree.

#include "platform/base/color.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QColorDialog;

namespace Ui {
class CustomiseColourViewController;
} // namespace Ui

class CustomiseColourViewController : public QWidget
{
    Q_OBJECT
public:
    explicit CustomiseColourViewController(QWidget *parent = nullptr);
    ~CustomiseColourViewController() override;

    [[nodiscard]] platform::Color color(int index) const;
    void setColor(int index, const platform::Color &color);
    [[nodiscard]] QString colorTitle(int index) const;
    /// Nothing writes nothing; an empty name is stored.
    void setColorTitle(int index, const std::optional<QString> &title);

    [[nodiscard]] static QString closeLabel();
    [[nodiscard]] static QString title();

    /// Opens the colour dialog of set `index`'s control; each control has its own, so no other
    /// client of a colour panel loses its target to this one.
    void chooseColor(int index);
    [[nodiscard]] QColorDialog *colorDialog(int index) const;
    /// The close button's action.
    void closePopover();

Q_SIGNALS:
    void colorSetDidChange(CustomiseColourViewController *controller);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void showSwatch(int index);

    std::unique_ptr<Ui::CustomiseColourViewController> m_ui;
    std::array<QPointer<QColorDialog>, 6> m_dialogs;
};
