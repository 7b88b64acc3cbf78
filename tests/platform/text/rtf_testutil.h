// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

// Readable QStrings in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace texttest {

/// The document in tests/fixtures/text/<name>; fails the test when it does not read.
inline platform::RichTextDocument readFixture(const char *name, const platform::RtfReadOptions &options = {})
{
    QString error;
    const QByteArray data = skptest::readFile(skptest::fixturePath(QStringLiteral("text/") + QLatin1String(name)));
    EXPECT_FALSE(data.isEmpty()) << name;
    auto doc = platform::readRtf(data, options, &error);
    EXPECT_TRUE(doc.has_value()) << name << ": " << error.toStdString();
    return doc.value_or(platform::RichTextDocument{});
}

/// The attributes of the first character of `needle` in the document's text.
inline const platform::TextAttributes &attributesOf(const platform::RichTextDocument &doc, const QString &needle)
{
    const qsizetype at = doc.text.string().indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    return doc.text.attributesAt(at);
}

} // namespace texttest
