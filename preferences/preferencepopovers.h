// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The small popovers of the preference panes and the panes' on-off switch. Each popover content
// is made afresh when it opens and reports only changes the user makes: opening one writes nothing.
//
// Named for what it holds: the family of the preferences' popovers.

#include <QAbstractButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class Settings;
class QSlider;

namespace Ui {
class SliderViewController;
class ClickDelayViewController;
class TransparencyViewController;
}

/// A titled slider over a range of reals with its value and unit beside it.
class SliderViewController : public QWidget
{
    Q_OBJECT
public:
    /// "Animation Speed", 0 to 0.5 "sec"; the panes set their own.
    explicit SliderViewController(QWidget *parent = nullptr);
    ~SliderViewController() override;

    void setTitle(const QString &title);
    [[nodiscard]] QString title() const;
    void setRange(double minimum, double maximum);
    [[nodiscard]] double sliderMin() const { return m_min; }
    [[nodiscard]] double sliderMax() const { return m_max; }
    /// Shows `location` (kept in the range) without reporting it.
    void setSliderLocation(double location);
    [[nodiscard]] double sliderLocation() const { return m_location; }
    void setUnitString(const QString &unit);
    [[nodiscard]] QString unitString() const { return m_unit; }
    void setTag(int tag) { m_tag = tag; }
    [[nodiscard]] int tag() const { return m_tag; }
    /// "0.25 sec": two decimals whatever the locale, then a space and the unit.
    [[nodiscard]] QString sliderValueString() const;
    /// Told of every location the user moves the slider to.
    std::function<void(SliderViewController *, double)> didChange;

    [[nodiscard]] QSlider *slider() const;

private:
    void sliderMoved(int step);
    void showLocation();

    std::unique_ptr<Ui::SliderViewController> m_ui;
    double m_min = 0.0;
    double m_max = 0.5;
    double m_location = 0.0;
    QString m_unit;
    int m_tag = 0;
};

/// The time the pointer rests on an edge strip before it takes clicks ("KTClickDelay").
class ClickDelayViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ClickDelayViewController(Settings &settings, QWidget *parent = nullptr);
    ~ClickDelayViewController() override;

    [[nodiscard]] double clickDelay() const;
    void setClickDelay(double delay);
    /// "0.3sec": one decimal whatever the locale.
    [[nodiscard]] QString clickDelayString() const;
    [[nodiscard]] QSlider *slider() const;

private:
    void refresh();

    Settings &m_settings;
    std::unique_ptr<Ui::ClickDelayViewController> m_ui;
};

/// The alpha of unfolded notes and of folded tabs.
class TransparencyViewController : public QWidget
{
    Q_OBJECT
public:
    explicit TransparencyViewController(Settings &settings, QWidget *parent = nullptr);
    ~TransparencyViewController() override;

    [[nodiscard]] double transparency() const;
    void setTransparency(double alpha);
    [[nodiscard]] double transparencyCollapsed() const;
    void setTransparencyCollapsed(double alpha);
    [[nodiscard]] QSlider *expandedSlider() const;
    [[nodiscard]] QSlider *collapsedSlider() const;

private:
    void refresh();

    Settings &m_settings;
    std::unique_ptr<Ui::TransparencyViewController> m_ui;
};

/// Explains keeping the notes in the synced storage for the mobile edition, with a way to get it.
class ICloudDocumentHelpViewController : public QWidget
{
    Q_OBJECT
public:
    /// `description` is the explanation shown; the button runs `getMobileEdition`.
    ICloudDocumentHelpViewController(const QString &description, const QString &buttonTitle,
                                     std::function<void()> getMobileEdition, QWidget *parent = nullptr);
};

/// A pill-shaped on-off switch: a filled blue pill when on, a white outline when off, its title in
/// white bold, all at 30 % when disabled.
class MyCustomCheckboxCell : public QAbstractButton
{
    Q_OBJECT
public:
    explicit MyCustomCheckboxCell(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

    /// The pill's colour when on.
    static QColor onColor();

protected:
    void paintEvent(QPaintEvent *event) override;
};
