// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/preferencepopovers.h"

#include "settings/settings.h"

#include "ui_ClickDelayViewController.h"
#include "ui_SliderViewController.h"
#include "ui_TransparencyViewController.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QPainterPath>
#include <QSignalBlocker>

#include <cmath>

namespace {

// Real-valued settings become whole slider steps here and are turned back when the user drags. The
// general slider keeps its own location and hands each change to a callback, while the click-delay
// and transparency popovers hold no copy: a drag writes to the settings, whose change signal leads
// back to refresh(), which redraws from the stored value. Signal blockers around every
// programmatic setValue() break that loop, so showing a value never writes it. The help panel and
// the painted switch touch no settings; the first runs a function it is given and the second draws
// the checked state its base class keeps.
const QString kClickDelayKey = QStringLiteral("KTClickDelay");
// Both keys are compared with the key that the settings' change signal carries, so they must match
// it exactly or the sliders go stale.
const QString kTransparencyKey = QStringLiteral("KTNotesTransparency");
const QString kTransparencyCollapsedKey = QStringLiteral("KTNotesTransparencyCollapsed");
// The click-delay slider moves in twentieths of a second up to one second.
constexpr double kClickDelayStep = 0.05;
// Transparency sliders move in hundredths; their minimum (10) keeps notes from vanishing.
constexpr double kTransparencyStep = 0.01;

// Rounding matters because a quotient such as 0.35 / 0.05 can land just below 7, which truncation
// would turn into 6. The clamp only limits the handle: a stored alpha of 0.05 is step 5 and shows
// at a slider minimum of 10, while the setting itself stays 0.05.
int stepOf(double value, double step, const QSlider *slider)
{
    return std::clamp(static_cast<int>(std::lround(value / step)), slider->minimum(), slider->maximum());
}

} // namespace

// ---- slider -------------------------------------------------------------------------------------

SliderViewController::SliderViewController(QWidget *parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::SliderViewController>()),
      m_unit(QStringLiteral("sec"))
{
    m_ui->setupUi(this);
    setTitle(QStringLiteral("Animation Speed"));
    connect(m_ui->slider, &QSlider::valueChanged, this, &SliderViewController::sliderMoved);
    // Puts the handle and the label in agreement with the default range, location and unit before
    // anyone sets their own.
    showLocation();
}

// The destructors are defined in this file because destroying the unique_ptr needs the complete Ui
// type, which the header only declares forward.
SliderViewController::~SliderViewController() = default;

void SliderViewController::setTitle(const QString &title)
{
    m_ui->titleLabel->setText(title);
    setWindowTitle(title);
}

QString SliderViewController::title() const
{
    return m_ui->titleLabel->text();
}

// A maximum below the minimum is raised to it, since std::clamp needs ordered bounds: (1, 0.5)
// becomes 1 to 1. The present location is then pulled into the new range. Set the range before the
// location: 0.8 given while the range is still 0 to 0.5 is stored as 0.5, and widening the range
// later does not bring it back.
void SliderViewController::setRange(double minimum, double maximum)
{
    m_min = minimum;
    m_max = std::max(minimum, maximum);
    setSliderLocation(m_location);
}

void SliderViewController::setSliderLocation(double location)
{
    // NaN would pass through std::clamp unchanged, so every non-finite value, positive infinity
    // included, falls to the minimum.
    m_location = std::isfinite(location) ? std::clamp(location, m_min, m_max) : m_min;
    showLocation();
}

void SliderViewController::setUnitString(const QString &unit)
{
    m_unit = unit;
    showLocation();
}

QString SliderViewController::sliderValueString() const
{
    // QString::number is the same in every locale: the C library's formatting is not, once Qt has
    // set the locale from the environment.
    return QString::number(m_location, 'f', 2) + QLatin1Char(' ') + m_unit;
}

QSlider *SliderViewController::slider() const
{
    return m_ui->slider;
}

// Maps the step linearly onto the range, counting steps from 0 to the slider's maximum: with a
// maximum of 100 and a range of 0 to 0.5, step 50 gives 0.25.
void SliderViewController::sliderMoved(int step)
{
    const double span = m_max - m_min;
    const double location = m_min + span * step / m_ui->slider->maximum();
    // An empty range maps every step to the same location, so nothing is reported then.
    if (location == m_location)
        return;
    // Stored before the callback runs, so that a callback reading sliderLocation() or
    // sliderValueString() gets the new value.
    m_location = location;
    m_ui->valueLabel->setText(sliderValueString());
    if (didChange)
        didChange(this, m_location);
}

// The inverse of sliderMoved(), rounded to the nearest step. An empty range shows step 0, which
// avoids dividing by zero.
void SliderViewController::showLocation()
{
    const double span = m_max - m_min;
    const int step = span > 0 ? static_cast<int>(std::lround((m_location - m_min) / span * m_ui->slider->maximum())) : 0;
    // Without the blocker setValue() would run sliderMoved(), which would replace the exact
    // location by the step's and report it. With a maximum of 100 and a range of 0 to 0.5, 0.123
    // sits at step 25 and would turn into 0.125.
    const QSignalBlocker blocker(m_ui->slider);
    m_ui->slider->setValue(step);
    m_ui->valueLabel->setText(sliderValueString());
}

// ---- click delay --------------------------------------------------------------------------------

ClickDelayViewController::ClickDelayViewController(Settings &settings, QWidget *parent)
    : QWidget(parent),
      m_settings(settings),
      m_ui(std::make_unique<Ui::ClickDelayViewController>())
{
    m_ui->setupUi(this);
    // The drag only writes the setting. The label follows through refresh() once the settings
    // announce the key, so a change made elsewhere shows in the same way.
    connect(m_ui->slider, &QSlider::valueChanged, this,
            [this](int step) { setClickDelay(step * kClickDelayStep); });
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString &key) {
        if (key == kClickDelayKey)
            refresh();
    });
    refresh();
}

ClickDelayViewController::~ClickDelayViewController() = default;

double ClickDelayViewController::clickDelay() const
{
    return m_settings.clickDelay();
}

void ClickDelayViewController::setClickDelay(double delay)
{
    m_settings.setClickDelay(delay);
}

QString ClickDelayViewController::clickDelayString() const
{
    // Truncated to the tenth below, as the stored single-precision value reads: 0.35 shows 0.3.
    const double tenths = std::floor(clickDelay() * 10.0 + 1e-9);
    return QString::number(tenths / 10.0, 'f', 1) + QStringLiteral("sec");
}

QSlider *ClickDelayViewController::slider() const
{
    return m_ui->slider;
}

void ClickDelayViewController::refresh()
{
    // Blocked because setValue() would otherwise store the rounded and clamped step over the exact
    // delay.
    const QSignalBlocker blocker(m_ui->slider);
    m_ui->slider->setValue(stepOf(clickDelay(), kClickDelayStep, m_ui->slider));
    m_ui->valueLabel->setText(clickDelayString());
}

// ---- transparency -------------------------------------------------------------------------------

TransparencyViewController::TransparencyViewController(Settings &settings, QWidget *parent)
    : QWidget(parent),
      m_settings(settings),
      m_ui(std::make_unique<Ui::TransparencyViewController>())
{
    m_ui->setupUi(this);
    // Each slider writes its own setting, but a change to either key refreshes both sliders.
    connect(m_ui->expandedSlider, &QSlider::valueChanged, this,
            [this](int step) { setTransparency(step * kTransparencyStep); });
    connect(m_ui->collapsedSlider, &QSlider::valueChanged, this,
            [this](int step) { setTransparencyCollapsed(step * kTransparencyStep); });
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString &key) {
        if (key == kTransparencyKey || key == kTransparencyCollapsedKey)
            refresh();
    });
    refresh();
}

TransparencyViewController::~TransparencyViewController() = default;

double TransparencyViewController::transparency() const
{
    return m_settings.transparency(false);
}

void TransparencyViewController::setTransparency(double alpha)
{
    // The note windows follow the setting's change signal.
    m_settings.setTransparency(false, alpha);
}

double TransparencyViewController::transparencyCollapsed() const
{
    return m_settings.transparency(true);
}

void TransparencyViewController::setTransparencyCollapsed(double alpha)
{
    m_settings.setTransparency(true, alpha);
}

QSlider *TransparencyViewController::expandedSlider() const
{
    return m_ui->expandedSlider;
}

QSlider *TransparencyViewController::collapsedSlider() const
{
    return m_ui->collapsedSlider;
}

void TransparencyViewController::refresh()
{
    // Both sliders are blocked before either is moved, so that neither writes its clamped step
    // back as a new alpha.
    const QSignalBlocker expanded(m_ui->expandedSlider);
    const QSignalBlocker collapsed(m_ui->collapsedSlider);
    m_ui->expandedSlider->setValue(stepOf(transparency(), kTransparencyStep, m_ui->expandedSlider));
    m_ui->collapsedSlider->setValue(stepOf(transparencyCollapsed(), kTransparencyStep, m_ui->collapsedSlider));
}

// ---- synced-storage help ---------------------------------------------------------------------

ICloudDocumentHelpViewController::ICloudDocumentHelpViewController(const QString &description,
                                                                   const QString &buttonTitle,
                                                                   std::function<void()> getMobileEdition,
                                                                   QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    // The label and the button are created without a parent; adding them to this widget's layout
    // makes the widget their owner.
    auto *text = new QLabel(description);
    text->setObjectName(QStringLiteral("iCloudDocumentSyncDescriptionLabel"));
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    layout->addWidget(text);
    auto *button = new QPushButton(buttonTitle);
    button->setObjectName(QStringLiteral("downloadButton"));
    // An empty function leaves the button disabled. This has to be read before the function is
    // moved into the click handler below.
    button->setEnabled(bool(getMobileEdition));
    connect(button, &QPushButton::clicked, this, [getMobileEdition = std::move(getMobileEdition)] {
        if (getMobileEdition)
            getMobileEdition();
    });
    layout->addWidget(button);
}

// ---- switch -------------------------------------------------------------------------------------

MyCustomCheckboxCell::MyCustomCheckboxCell(QWidget *parent)
    : QAbstractButton(parent)
{
    // Without this a click would not toggle isChecked(), which is what paintEvent() draws from.
    setCheckable(true);
}

// Measures with the same bold 16-point font that paintEvent() uses, so the two must change
// together. The extra 28 pixels leave 14 on each side of the title: a text width of 50 gives 78,
// while 20 gives 48 and is raised to 60.
QSize MyCustomCheckboxCell::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(16.0);
    const int textWidth = QFontMetrics(bold).horizontalAdvance(text());
    return {std::max(60, textWidth + 28), 30};
}

QColor MyCustomCheckboxCell::onColor()
{
    return QColor::fromRgbF(0.0f, 0.53f, 0.87f, 1.0f);
}

void MyCustomCheckboxCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Set before anything is drawn, so the pill and the title fade alike.
    if (!isEnabled())
        painter.setOpacity(0.3);
    // The inset leaves room for the outline, whose 2-pixel pen reaches 1 pixel outside the path.
    // At a height of 30 the pill is 26 high and its ends are half circles of radius 13.
    const QRectF pill = QRectF(rect()).adjusted(2.0, 2.0, -2.0, -2.0);
    QPainterPath path;
    path.addRoundedRect(pill, pill.height() / 2.0, pill.height() / 2.0);
    if (isChecked()) {
        painter.fillPath(path, onColor());
    } else {
        QPen pen(Qt::white, 2.0);
        painter.strokePath(path, pen);
    }
    QFont bold = font();
    bold.setBold(true);
    bold.setPointSizeF(16.0);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(rect()).translated(0.0, 2.0), Qt::AlignCenter, text());
}
