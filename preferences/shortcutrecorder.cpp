// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/shortcutrecorder.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {

// The four modifier bits of a stored shortcut (Shift, Control, Option, Command).
constexpr quint32 kModifierMask = 0x1E0000;

// Holding down Ctrl for a combination sends a key press of its own first. keyPressEvent() uses
// this test to wait for the key that completes the combination.
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

ShortcutRecorder::ShortcutRecorder(QWidget *parent)
    : QLineEdit(parent)
{
    // Text reaches the field only through showValue(); read-only keeps typing and pasting from
    // editing it.
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(160);
    showValue();
}

// A field destroyed while it has the focus still gives the grabs back, so the services must be
// alive at this point.
ShortcutRecorder::~ShortcutRecorder()
{
    suspend(false);
}

void ShortcutRecorder::setServices(const ShortcutServices *services)
{
    m_services = services;
    // The display text and the taken mark both come from the services, so a value set earlier is
    // drawn again.
    showValue();
}

bool ShortcutRecorder::isShortcut(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    const QVariant keyCode = map.value(QStringLiteral("keyCode"));
    const QVariant flags = map.value(QStringLiteral("modifierFlags"));
    bool keyOk = false;
    bool flagsOk = false;
    const qlonglong code = keyCode.toLongLong(&keyOk);
    const qulonglong bits = flags.toULongLong(&flagsOk);
    // Strings and booleans also convert to numbers, so a "keyCode" of "12" would pass the
    // conversions above; their types are refused here. Key code 0 is valid. Flags of 0x20000 pass,
    // while 0x10000 lies outside the mask and fails.
    const auto isNumber = [](const QVariant &v) {
        return v.typeId() != QMetaType::QString && v.typeId() != QMetaType::Bool && v.canConvert<qlonglong>();
    };
    return keyOk && flagsOk && isNumber(keyCode) && isNumber(flags) && code >= 0 && code <= 0xFFFF &&
           (bits & kModifierMask) != 0;
}

void ShortcutRecorder::setValue(const QVariant &value)
{
    m_value = isShortcut(value) ? value : QVariant();
    showValue();
}

void ShortcutRecorder::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // The keypad and group-switch flags are no modifiers of a shortcut: Delete on the keypad still
    // clears the field.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (isModifierKey(key) || key == Qt::Key_unknown) {
        event->accept();
        return;
    }
    // Only bare presses edit or leave the field. With a modifier, the same keys go on to the codec
    // and can be recorded.
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            record(QVariant());
            event->accept();
            return;
        }
        if (key == Qt::Key_Escape || key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            // Losing the focus runs focusOutEvent(), which resumes the grabs; the value stays as
            // it was.
            clearFocus();
            event->accept();
            return;
        }
    }
    // Accepted even when nothing gets recorded, so the press does not travel on to the parent
    // widget.
    event->accept();
    if (!m_services || !m_services->encode)
        return;
    // A press that makes no shortcut (no modifier, a key without a code) records nothing.
    if (const std::optional<QVariantMap> stored = m_services->encode(*event))
        record(*stored);
}

bool ShortcutRecorder::event(QEvent *event)
{
    // Tab and the shortcuts of other widgets reach the field first while it records.
    if (event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the combination as an ordinary key press instead
        // of triggering a shortcut.
        event->accept();
        return true;
    }
    return QLineEdit::event(event);
}

void ShortcutRecorder::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    suspend(true);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    suspend(false);
    // The grabs are back: a shortcut another program holds shows so now.
    showValue();
}

void ShortcutRecorder::record(const QVariant &value)
{
    const QVariant next = isShortcut(value) ? value : QVariant();
    // Recording the same combination again, or clearing an empty field, sends no signal.
    if (next == m_value)
        return;
    // Stored and shown before the signal, so that listeners reading value() see the new shortcut.
    m_value = next;
    showValue();
    emit shortcutChanged(this);
}

void ShortcutRecorder::showValue()
{
    m_taken = false;
    if (m_value.isNull()) {
        setText(QString());
        setPlaceholderText(tr("Click to record"));
    } else {
        const QVariantMap map = m_value.toMap();
        QString text = m_services && m_services->displayText ? m_services->displayText(map)
                                                              : map.value(QStringLiteral("characters")).toString();
        // Not asked while the grabs are suspended, so the taken mark is absent during recording
        // and is worked out again when the focus leaves.
        m_taken = !m_suspended && m_services && m_services->isTakenElsewhere && m_services->isTakenElsewhere(map);
        if (m_taken)
            text += QStringLiteral(" (taken)");
        setText(text);
    }
    setProperty("taken", m_taken);
    setToolTip(m_taken ? tr("Another program uses this shortcut.") : QString());
}

void ShortcutRecorder::suspend(bool on)
{
    // Keeps suspending and resuming in pairs: after a focus loss has resumed the grabs, the
    // destructor's call does nothing.
    if (m_suspended == on)
        return;
    m_suspended = on;
    if (!m_services)
        return;
    const auto &step = on ? m_services->suspendGrabs : m_services->resumeGrabs;
    if (step)
        step();
}
