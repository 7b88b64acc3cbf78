// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/preferencepane.h"

#include "platform/data/bundle.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "themes/ui/popover.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QFrame>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <limits>

namespace PreferencePane {

namespace {

// Runs `refresh` now and on every change of a setting, for as long as `control` lives. Every
// change, not only the control's key: some controls show one key through another.
void follow(QWidget *control, Settings &settings, const std::function<void()> &refresh)
{
    // This first refresh runs before the bind functions connect their own change signal, so
    // filling the control at start stores nothing. The connection below has the control as its
    // context object, so Qt drops it when the control is destroyed.
    refresh();
    QObject::connect(&settings, &Settings::valueChanged, control, [refresh](const QString &) { refresh(); });
}

// Clamps instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int toInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

Range rangeOf(const QString &key, double fallbackMaximum)
{
    const UserDefaultsKeys::CatalogueEntry *entry = UserDefaultsKeys::entryForKey(key);
    // A catalogued key whose rule is None counts like an unknown key and gets the fallback range.
    if (entry && entry->rule != UserDefaultsKeys::RangeRule::None)
        return {entry->minimum, entry->maximum};
    return {0.0, fallbackMaximum};
}

void bindCheckBox(QAbstractButton *box, Settings &settings, const QString &key, std::function<bool()> read,
                  std::function<void(bool)> write)
{
    // Some buttons, such as a plain push button, are not checkable by default and would never emit
    // toggled.
    box->setCheckable(true);
    if (!read)
        read = [&settings, key] { return settings.boolValue(key); };
    if (!write)
        write = [&settings, key](bool on) { settings.setBool(key, on); };
    follow(box, settings, [box, read] {
        // Without the blocker, setChecked() would emit toggled and write back the value just read.
        const QSignalBlocker blocker(box);
        box->setChecked(read());
    });
    // A write that stores nothing (or fails) still shows the stored state afterwards.
    QObject::connect(box, &QAbstractButton::toggled, box, [box, read, write](bool on) {
        write(on);
        const QSignalBlocker blocker(box);
        box->setChecked(read());
    });
}

void bindSpinBox(QSpinBox *box, Settings &settings, const QString &key, std::function<void(qint64)> write)
{
    // The range must be in place before follow() fills in the value, because setValue() clamps to
    // it. With the fallback range, a setting of 12000 shows as 9999, and the blocker keeps that
    // 9999 from being stored.
    const Range range = rangeOf(key, 9999);
    box->setRange(toInt(static_cast<qint64>(range.minimum)), toInt(static_cast<qint64>(range.maximum)));
    if (!write)
        write = [&settings, key](qint64 value) { settings.setInteger(key, value); };
    follow(box, settings, [box, &settings, key] {
        const QSignalBlocker blocker(box);
        box->setValue(toInt(settings.integerValue(key)));
    });
    QObject::connect(box, &QSpinBox::valueChanged, box, [write](int value) { write(value); });
}

void bindSlider(QAbstractSlider *slider, Settings &settings, const QString &key, std::function<void(qint64)> write)
{
    const Range range = rangeOf(key, 9999);
    slider->setRange(toInt(static_cast<qint64>(range.minimum)), toInt(static_cast<qint64>(range.maximum)));
    if (!write)
        write = [&settings, key](qint64 value) { settings.setInteger(key, value); };
    follow(slider, settings, [slider, &settings, key] {
        // Blocking silences valueChanged for other listeners too, so they hear of the user's moves
        // but not of a refresh.
        const QSignalBlocker blocker(slider);
        slider->setValue(toInt(settings.integerValue(key)));
    });
    QObject::connect(slider, &QAbstractSlider::valueChanged, slider, [write](int value) { write(value); });
}

void bindComboBox(QComboBox *box, Settings &settings, const QString &key)
{
    // The items must be added before binding. In an empty box no index can be selected, and the
    // first item added later would become current, emit currentIndexChanged and overwrite the
    // setting with 0.
    follow(box, settings, [box, &settings, key] {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(toInt(settings.integerValue(key)));
    });
    QObject::connect(box, &QComboBox::currentIndexChanged, box,
                     [&settings, key](int index) { settings.setInteger(key, index); });
}

PopoverSlot::~PopoverSlot()
{
    close();
}

QFrame *PopoverSlot::show(QWidget *content, QWidget *anchor, bool transient)
{
    close();
    auto *popover = new Popover(anchor ? anchor->window() : nullptr);
    popover->setBehavior(transient ? Popover::Behavior::Transient : Popover::Behavior::ApplicationDefined);
    popover->setContent(content, content->sizeHint());
    // A transient one closed by a click outside goes too.
    QObject::connect(popover, &Popover::closed, popover, &QObject::deleteLater);
    // The rectangle is in screen coordinates: an 80 by 24 anchor whose corner lies at (100, 200)
    // on screen gives (100, 200, 80, 24). Without an anchor it is a null rectangle, and the
    // popover has no parent.
    const QRect rect = anchor ? QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()) : QRect();
    popover->showRelativeTo(rect);
    m_popover = popover;
    return popover;
}

void PopoverSlot::close()
{
    // The QPointer is already null when the popover was deleted after closing by itself.
    if (m_popover) {
        m_popover->close();
        // Closing may already have scheduled the deletion through the closed signal; asking twice
        // is harmless. Deferring it lets a control inside the popover call close() from its own
        // handler.
        m_popover->deleteLater();
    }
    // Cleared at once, since the deletion waits for the event loop and current() would return the
    // closed popover until then.
    m_popover.clear();
}

QFrame *PopoverSlot::current() const
{
    return m_popover;
}

QWidget *PopoverSlot::content() const
{
    return m_popover ? m_popover->content() : nullptr;
}

QString picturePath(const platform::Bundle &bundle, const QString &name)
{
    qreal scale = 1.0;
    // The highest scale of the connected screens decides: with screens at 1.0 and 1.5 the "@2x"
    // picture is looked up first.
    for (const QScreen *screen : QGuiApplication::screens())
        scale = std::max(scale, screen->devicePixelRatio());
    if (scale > 1.0) {
        const QString retina = bundle.pathForResource(name + QStringLiteral("@2x"), QStringLiteral("png"));
        if (!retina.isEmpty())
            return retina;
    }
    return bundle.pathForResource(name, QStringLiteral("png"));
}

QPixmap picture(const platform::Bundle &bundle, const QString &name)
{
    const QString path = picturePath(bundle, name);
    if (path.isEmpty())
        return {};
    QPixmap pixmap(path);
    // The file name, not the screen, tells the density, so a plain picture used as fallback keeps
    // ratio 1. A 64-pixel "@2x" picture measures 32 points.
    if (QFileInfo(path).completeBaseName().endsWith(QLatin1String("@2x")))
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

void alignColumn(std::initializer_list<QWidget *> widgets)
{
    int width = 0;
    // Size hints are read once, so the texts must be set before the call. Hints of 80, 120 and 95
    // give all three a minimum width of 120.
    for (QWidget *widget : widgets)
        width = std::max(width, widget->sizeHint().width());
    for (QWidget *widget : widgets)
        widget->setMinimumWidth(width);
}

} // namespace PreferencePane
