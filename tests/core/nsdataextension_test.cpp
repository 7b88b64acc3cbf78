// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/nsdataextension.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace NSDataExtension;

namespace {

// zlib's own encoder, so the round trips do not only test our code against itself.
QByteArray zlibCompress(const QByteArray &data, int windowBits = 15)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which tells zlib to use its own
    // allocator; the init call reads them.
    z_stream s{};
    // windowBits also picks the wrapper: 15 gives a zlib header and an Adler-32 checksum, -15 raw
    // deflate with neither, and 31 (15 + 16) a gzip wrapper.
    EXPECT_EQ(deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the worst case for these settings, so it needs the initialised stream. With
    // that much room one Z_FINISH call completes; a smaller buffer could return before
    // Z_STREAM_END.
    QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(data.size()))), '\0');
    s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef *>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(::deflate(&s, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(s.total_out));
    deflateEnd(&s);
    return out;
}

// The buffer holds exactly expectedSize bytes, so a stream that decodes to more fails the Z_OK
// check, and one that decodes to less comes back shorter and fails the caller's comparison.
QByteArray zlibUncompress(const QByteArray &stream, qsizetype expectedSize)
{
    QByteArray out(expectedSize, '\0');
    // Goes in as the room in the buffer and comes out as the number of bytes decoded.
    uLongf length = static_cast<uLongf>(out.size());
    const int result = uncompress(reinterpret_cast<Bytef *>(out.data()), &length,
                                  reinterpret_cast<const Bytef *>(stream.constData()), static_cast<uLong>(stream.size()));
    EXPECT_EQ(result, Z_OK);
    out.truncate(static_cast<qsizetype>(length));
    return out;
}

// A zlib stream of `size` zero bytes, made without holding them all in memory.
QByteArray zerosStream(qint64 size)
{
    z_stream s{};
    EXPECT_EQ(deflateInit(&s, Z_BEST_SPEED), Z_OK);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    qint64 left = size;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        // Refilled only once zlib has used up the last piece, so the same 1 MiB block serves again
        // and again: 64 MiB + 1 zeros go in as 64 full blocks and one single byte.
        if (s.avail_in == 0 && left > 0) {
            const qint64 piece = std::min<qint64>(left, zeros.size());
            s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
            s.avail_in = static_cast<uInt>(piece);
            left -= piece;
        }
        s.next_out = reinterpret_cast<Bytef *>(buffer);
        s.avail_out = sizeof buffer;
        // Z_FINISH starts with the call that hands over the last piece. As left then stays 0, it
        // is repeated on each later call, as zlib requires, until the stream ends.
        result = ::deflate(&s, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(buffer, static_cast<qsizetype>(sizeof buffer - s.avail_out));
    }
    deflateEnd(&s);
    return out;
}

// Whole lines are appended until there are enough, then the surplus is cut, so the length is exact
// even in mid-line: 100 bytes are one line of 57 and 43 bytes of the next.
QByteArray text(qsizetype size)
{
    const QByteArray line = "The quick brown fox jumps over the lazy dog, 0123456789.\n";
    QByteArray out;
    while (out.size() < size)
        out += line;
    out.truncate(size);
    return out;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray out(size, '\0');
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char &c : out)
        c = static_cast<char>(generator.bounded(256));
    return out;
}

} // namespace

TEST(Inflate, RoundTripsThroughZlibBothWays)
{
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"one byte", QByteArray("x")},
        {"short text", text(100)},
        {"a megabyte of text", text(1 << 20)},
        {"a megabyte of random bytes", randomBytes(1 << 20)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> packed = NSDataExtension::deflate(c.data);
        // The next line dereferences the optional, so this must stop the test; it ends the whole
        // loop, not just this case.
        ASSERT_TRUE(packed.has_value());
        EXPECT_EQ(zlibUncompress(*packed, c.data.size()), c.data);
        EXPECT_EQ(NSDataExtension::inflate(*packed), c.data);
        EXPECT_EQ(NSDataExtension::inflate(zlibCompress(c.data)), c.data);
    }
}

// Empty input holds no zlib header, yet it counts as success in both directions and not as a
// broken stream.
TEST(Inflate, EmptyDataIsGivenBackItself)
{
    const QByteArray empty("");
    const std::optional<QByteArray> inflated = NSDataExtension::inflate(empty);
    const std::optional<QByteArray> deflated = NSDataExtension::deflate(empty);
    ASSERT_TRUE(inflated.has_value());
    ASSERT_TRUE(deflated.has_value());
    // Compares the storage and not just the content, so an equal but separately allocated array
    // would not pass.
    EXPECT_TRUE(inflated->isSharedWith(empty));
    EXPECT_TRUE(deflated->isSharedWith(empty));
    EXPECT_TRUE(NSDataExtension::inflate(QByteArray()).has_value());
}

TEST(Inflate, RefusesWhatIsNotOneWholeZlibStream)
{
    const QByteArray content = text(5000);
    const QByteArray stream = zlibCompress(content);
    QByteArray badHeader = stream;
    // The low four bits of the first byte name the method, and only 8 is deflate. Going from 0x78
    // to 0x79 makes it 9 and also breaks the rule that the two header bytes form a multiple of 31.
    badHeader[0] = '\x79';
    QByteArray badChecksum = stream;
    // The stream ends with its four-byte checksum. XOR with a nonzero value always changes the
    // byte, so all the data decodes and only the final comparison can fail.
    badChecksum[badChecksum.size() - 1] = static_cast<char>(badChecksum.back() ^ 0x55);
    // Cutting 5 bytes removes the four-byte checksum and one byte of the compressed data before
    // it.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"one byte", QByteArray("x")},
        {"a one-byte stream prefix", stream.left(1)},
        {"raw deflate without header", zlibCompress(content, -15)},
        {"gzip", zlibCompress(content, 31)},
        {"truncated stream", stream.left(stream.size() - 5)},
        {"header only", stream.left(2)},
        {"bad header", badHeader},
        {"bad checksum", badChecksum},
        {"random bytes", randomBytes(4096)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(NSDataExtension::inflate(c.data).has_value());
    }
}

// Surplus after a complete stream is no error, unlike a stream that ends too soon: the answer is
// just the decoded content.
TEST(Inflate, IgnoresBytesAfterTheStream)
{
    const QByteArray content = text(3000);
    EXPECT_EQ(NSDataExtension::inflate(zlibCompress(content) + "trailing garbage\0\x01\x02"), content);
}

TEST(Inflate, RefusesOutputPastTheCap)
{
    // A tiny input that inflates far beyond its own size: the buffer grows many times over.
    const qsizetype size = 256 * 1024;
    const QByteArray stream = zerosStream(size);
    ASSERT_LT(stream.size(), 2048);

    const std::optional<QByteArray> exact = NSDataExtension::inflate(stream, size);
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(*exact, QByteArray(size, '\0'));
    // The cap is inclusive: 262144 bytes pass at 262144 and are refused at 262143. Refusal gives
    // no value at all, not the part that fitted.
    EXPECT_FALSE(NSDataExtension::inflate(stream, size - 1).has_value());
    // Zero and negative caps do not mean "no limit"; this stream is refused under both.
    EXPECT_FALSE(NSDataExtension::inflate(stream, 0).has_value());
    EXPECT_FALSE(NSDataExtension::inflate(stream, -1).has_value());
}

TEST(Inflate, RefusesABombAtTheDefaultCap)
{
    // One byte past 64 MiB of zeros, in a few hundred kilobytes of stream.
    const QByteArray bomb = zerosStream(kDefaultInflateCap + 1);
    ASSERT_LT(bomb.size(), 1 << 20);
    EXPECT_FALSE(NSDataExtension::inflate(bomb).has_value());
    // With exactly the cap's number of bytes the default limit still lets the data through, so the
    // bound is inclusive here too.
    const std::optional<QByteArray> atCap = NSDataExtension::inflate(zerosStream(kDefaultInflateCap));
    ASSERT_TRUE(atCap.has_value());
    EXPECT_EQ(atCap->size(), kDefaultInflateCap);
}

TEST(RangeOfNullTerminatedBytes, FindsTheRunUpToTheNextZero)
{
    // The explicit length keeps the zero and the byte after it; without it the array would end
    // after 0x43.
    const QByteArray abc0d("\x41\x42\x43\x00\x44", 5);
    const QByteArray noZero("\x41\x42\x43\x44\x45", 5);
    const ByteRange none{NotFound, 0};
    // From start 2 the next zero is at index 3, so the run is {2, 1}. Start 3 is the zero itself:
    // a found run of length 0, which differs from NotFound. From start 4 no zero follows, and the
    // rest is not taken as a run.
    const struct {
        const char *name;
        QByteArray data;
        qint32 start;
        ByteRange expected;
    } cases[] = {
        {"run before the zero", abc0d, 2, {2, 1}},
        {"from the start", abc0d, 0, {0, 3}},
        {"start on the zero", abc0d, 3, {3, 0}},
        {"no zero after the start", abc0d, 4, none},
        {"no zero at all", noZero, 2, none},
        {"start at the length", abc0d, 5, none},
        {"start past the length", abc0d, 9, none},
        {"negative start", abc0d, -1, none},
        {"empty data", QByteArray(), 0, none},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ByteRange range = rangeOfNullTerminatedBytesFrom(c.data, c.start);
        EXPECT_EQ(range.location, c.expected.location);
        EXPECT_EQ(range.length, c.expected.length);
    }
}
