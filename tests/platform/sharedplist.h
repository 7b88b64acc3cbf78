// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

namespace skptest {

/// A binary property list of a dictionary {"k": chain}, where the chain is `levels` arrays each
/// holding the next one twice and the last holding the integer 1 twice: no cycle, about 4 bytes a
/// level, and 2^(levels+1) objects once every reference is copied.
inline QByteArray sharedReferencesPlist(int levels)
{
    QByteArray out("bplist00");
    QList<int> offsets;
    const auto object = [&](const QByteArray &bytes) {
        offsets << int(out.size());
        out += bytes;
    };
    object(QByteArray("\xD1\x01\x02", 3)); // dict: key object 1, value object 2
    object(QByteArray("\x51k", 2));        // "k"
    for (int i = 0; i < levels; ++i)
        object(QByteArray("\xA2", 1) + char(3 + i) + char(3 + i)); // array of the next object twice
    object(QByteArray("\x10\x01", 2));                              // the integer 1
    const int tableOffset = int(out.size());
    for (const int offset : offsets)
        out += char(offset);
    QByteArray trailer(32, '\0');
    trailer[6] = 1; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(offsets.size());
    trailer[31] = char(tableOffset);
    return out + trailer;
}

} // namespace skptest
