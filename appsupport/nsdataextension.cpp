// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/nsdataextension.h"

#include "appsupport/corelog.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>

namespace NSDataExtension {

namespace {

constexpr qsizetype kDeflateStep = 16384;

// zlib counts in 32-bit units; a larger buffer is handed over in pieces.
uInt chunk(qsizetype bytes)
{
    return static_cast<uInt>(std::min<qsizetype>(bytes, UINT_MAX));
}

// Hands zlib the next piece of input once it has used up the previous one.
void feed(z_stream &stream, const QByteArray &data, qsizetype &consumed)
{
    if (stream.avail_in != 0 || consumed >= data.size())
        return;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + consumed));
    stream.avail_in = chunk(data.size() - consumed);
    consumed += stream.avail_in;
}

} // namespace

std::optional<QByteArray> inflate(const QByteArray &data, qsizetype maxOutput)
{
    const qsizetype n = data.size();
    if (n == 0)
        return data;
    const qsizetype limit = std::clamp<qsizetype>(maxOutput, 0, std::numeric_limits<qsizetype>::max() - 1);
    const qsizetype half = n / 2;

    // The buffer never grows past limit + 1 bytes: filling that last byte proves the output is
    // too big without allocating any more of it.
    QByteArray out;
    out.resize(std::min(n + half, limit + 1));

    z_stream stream{};
    qsizetype consumed = 0;
    feed(stream, data, consumed);
    if (inflateInit(&stream) != Z_OK) {
        qCWarning(lcCore) << "inflate: zlib could not start:" << (stream.msg ? stream.msg : "");
        return std::nullopt;
    }

    qsizetype total = 0;
    bool ok = false;
    for (;;) {
        if (total >= out.size()) {
            // A one-byte input has nothing to grow by; growing past the cap is refused.
            if (half == 0 || out.size() > limit)
                break;
            const qsizetype grown = std::min(out.size() + std::max(half, out.size() / 2), limit + 1);
            out.resize(grown);
        }
        feed(stream, data, consumed);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + total);
        stream.avail_out = chunk(out.size() - total);
        const uInt offered = stream.avail_out;
        const int result = ::inflate(&stream, Z_SYNC_FLUSH);
        total += offered - stream.avail_out;
        if (result == Z_STREAM_END) {
            ok = total <= limit;
            break;
        }
        // Every Z_OK made progress on finite input with bounded output, so the loop ends; a
        // stream that needs more input than there is answers Z_BUF_ERROR.
        if (result != Z_OK)
            break;
    }
    if (inflateEnd(&stream) != Z_OK)
        ok = false;
    if (!ok) {
        if (total > limit)
            qCWarning(lcCore) << "inflate: refused, the data inflates past" << limit << "bytes";
        return std::nullopt;
    }
    out.truncate(total);
    out.squeeze();
    return out;
}

std::optional<QByteArray> deflate(const QByteArray &data)
{
    if (data.isEmpty())
        return data;

    z_stream stream{};
    qsizetype consumed = 0;
    feed(stream, data, consumed);
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        qCWarning(lcCore) << "deflate: zlib could not start:" << (stream.msg ? stream.msg : "");
        return std::nullopt;
    }

    QByteArray out;
    out.resize(kDeflateStep);
    qsizetype total = 0;
    int result = Z_OK;
    for (;;) {
        if (total >= out.size())
            out.resize(out.size() + kDeflateStep);
        feed(stream, data, consumed);
        const int flush = consumed >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + total);
        stream.avail_out = chunk(out.size() - total);
        const uInt offered = stream.avail_out;
        result = ::deflate(&stream, flush);
        total += offered - stream.avail_out;
        if (result == Z_STREAM_END || (result != Z_OK && result != Z_BUF_ERROR))
            break;
    }
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        qCWarning(lcCore) << "deflate: zlib failed:" << result;
        return std::nullopt;
    }
    out.truncate(total);
    out.squeeze();
    return out;
}

ByteRange rangeOfNullTerminatedBytesFrom(const QByteArray &data, qint32 start)
{
    // The length is a 32-bit signed count; larger buffers are searched only in their first 2 GiB.
    const qint32 length = static_cast<qint32>(std::min<qsizetype>(data.size(), INT32_MAX));
    if (start < 0 || length <= start)
        return {};
    const char *begin = data.constData();
    const void *zero = std::memchr(begin + start, 0, static_cast<size_t>(length - start));
    if (!zero)
        return {};
    return {start, static_cast<const char *>(zero) - (begin + start)};
}

} // namespace NSDataExtension
