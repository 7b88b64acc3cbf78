// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/documents/findpasteboard.h"

namespace platform::FindPasteboard {

namespace {
// Keeps one string for the whole process in a function-local static, empty until setString() first
// replaces it.
QString &storage()
{
    static QString s;
    return s;
}
} // namespace

void setString(const QString &string) { storage() = string; }

QString string() { return storage(); }

} // namespace platform::FindPasteboard
