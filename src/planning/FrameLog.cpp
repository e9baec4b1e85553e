#include "planning/FrameLog.h"

#include "steam/GameFingerprint.h"

#include <QDate>
#include <QFile>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Only this much of a line can hold a sample; the rest of a long line is never looked at.
constexpr qsizetype kPrefixLength = 40;
// "[2024.05.01-18.22.31:123][7]" is the shortest sample line.
constexpr qsizetype kShortestSample = 28;
constexpr qint64 kBlockSize = qint64(1) << 20;
// A counter that drops by more than this from one sample to the next has wrapped.
constexpr qint64 kWrapDrop = 500;
constexpr qint64 kCounterModulus = 1000;
// Neighbouring samples closer than this are the same frame burst, farther apart a pause or a
// loading screen: neither gives a frame rate.
constexpr qint64 kShortestGapMs = 50;
constexpr qint64 kLongestGapMs = 3000;
// Written before the first line by some editors and engines; no part of that line.
constexpr QByteArrayView kByteOrderMark("\xEF\xBB\xBF");

struct RawSample {
    qint64 msecs = 0; // since the epoch
    qint64 frame = 0;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The blanks the counter may carry before its digits; line breaks never reach a line.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

// Reads `count` digits at `*at` as a decimal number and moves past them.
bool readNumber(const char* line, qsizetype& at, int count, int& value)
{
    value = 0;
    for (int i = 0; i < count; ++i, ++at) {
        if (!isDigit(line[at]))
            return false;
        value = value * 10 + (line[at] - '0');
    }
    return true;
}

bool expect(const char* line, qsizetype& at, char c)
{
    if (line[at] != c)
        return false;
    ++at;
    return true;
}

// Turns lines into samples: reads the time stamp and the counter and keeps the count of the
// counter's wraps. A log's stamps stay within one minute for thousands of lines, so the local time
// is worked out once per minute and not per line.
class SampleReader
{
public:
    std::optional<RawSample> read(const char* line, qsizetype length)
    {
        length = std::min(length, kPrefixLength);
        if (length < kShortestSample)
            return std::nullopt;
        qsizetype at = 0;
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
        const bool stamp = expect(line, at, '[') && readNumber(line, at, 4, year) && expect(line, at, '.')
            && readNumber(line, at, 2, month) && expect(line, at, '.') && readNumber(line, at, 2, day)
            && expect(line, at, '-') && readNumber(line, at, 2, hour) && expect(line, at, '.')
            && readNumber(line, at, 2, minute) && expect(line, at, '.') && readNumber(line, at, 2, second)
            && expect(line, at, ':') && readNumber(line, at, 3, millisecond) && expect(line, at, ']')
            && expect(line, at, '[');
        if (!stamp)
            return std::nullopt;
        while (at < length && isBlank(line[at]))
            ++at;
        const qsizetype digitsStart = at;
        qint64 raw = 0;
        while (at < length && isDigit(line[at]))
            raw = raw * 10 + (line[at++] - '0'); // at most 13 digits fit in the prefix
        if (at == digitsStart || at >= length || line[at] != ']')
            return std::nullopt;

        const std::optional<qint64> start = minuteStart(year, month, day, hour, minute);
        if (!start || second > 59)
            return std::nullopt;

        if (m_hasPrevious && raw < m_previousRaw - kWrapDrop)
            ++m_wraps;
        m_hasPrevious = true;
        m_previousRaw = raw;
        return RawSample {*start + second * 1000 + millisecond, raw + kCounterModulus * m_wraps};
    }

private:
    std::optional<qint64> minuteStart(int year, int month, int day, int hour, int minute)
    {
        // Two decimal digits per field, so that no two texts share a key (24 o'clock is not 0 o'clock
        // of the next day).
        const qint64 key = (((qint64(year) * 100 + month) * 100 + day) * 100 + hour) * 100 + minute;
        if (key != m_cachedKey) {
            m_cachedKey = key;
            m_cachedStart.reset();
            const QDate date(year, month, day);
            if (date.isValid() && hour < 24 && minute < 60) {
                const QDateTime local(date, QTime(hour, minute), Qt::LocalTime);
                if (local.isValid()) // not for a local time that a clock change skips
                    m_cachedStart = local.toMSecsSinceEpoch();
            }
        }
        return m_cachedStart;
    }

    qint64 m_cachedKey = -1;
    std::optional<qint64> m_cachedStart;
    bool m_hasPrevious = false;
    qint64 m_previousRaw = 0;
    qint64 m_wraps = 0;
};

// Cuts a byte stream into lines at every line feed and carriage return, fed in blocks of any
// size. Only the first bytes of each line are kept when a line runs across blocks, so a line of
// any length costs a fixed amount of memory. Empty lines are left out.
template <typename Handler> class LineSplitter
{
public:
    explicit LineSplitter(Handler handler)
        : m_handler(std::move(handler))
    {
    }

    void feed(const char* data, qsizetype size)
    {
        const char* p = data;
        const char* const end = data + size;
        // The next of each break, searched again only once passed: a file that uses only one
        // kind of break is not searched for the other once per line.
        const char* lineFeed = nullptr;
        const char* carriageReturn = nullptr;
        while (p < end) {
            if (!lineFeed || lineFeed < p)
                lineFeed = find(p, end, '\n');
            if (!carriageReturn || carriageReturn < p)
                carriageReturn = find(p, end, '\r');
            const char* const stop = std::min(lineFeed, carriageReturn);
            if (stop == end) {
                keep(p, end - p);
                return;
            }
            if (m_headLength > 0) {
                keep(p, stop - p);
                m_handler(m_head, m_headLength);
                m_headLength = 0;
            } else if (stop > p) {
                m_handler(p, stop - p);
            }
            p = stop + 1;
        }
    }

    // The stream ended: a last line without a break counts too.
    void finish()
    {
        if (m_headLength > 0)
            m_handler(m_head, m_headLength);
        m_headLength = 0;
    }

private:
    static const char* find(const char* from, const char* end, char c)
    {
        const void* found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    }

    void keep(const char* data, qsizetype size)
    {
        const qsizetype n = std::min(size, kPrefixLength - m_headLength);
        if (n > 0) {
            std::memcpy(m_head + m_headLength, data, size_t(n));
            m_headLength += n;
        }
    }

    Handler m_handler;
    char m_head[kPrefixLength] = {};
    qsizetype m_headLength = 0;
};

// Hands every sample of the bytes to `sink`, in order.
template <typename Sink> void parseBytes(QByteArrayView text, Sink&& sink)
{
    SampleReader reader;
    LineSplitter splitter([&](const char* line, qsizetype length) {
        if (const auto sample = reader.read(line, length))
            sink(*sample);
    });
    if (text.startsWith(kByteOrderMark))
        text = text.sliced(kByteOrderMark.size());
    splitter.feed(text.data(), text.size());
    splitter.finish();
}

// Hands every sample of the file to `sink`, in order, reading it block by block. False when the
// file cannot be opened; a read error ends the file there.
template <typename Sink> bool parseFile(const QString& path, Sink&& sink)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    SampleReader reader;
    LineSplitter splitter([&](const char* line, qsizetype length) {
        if (const auto sample = reader.read(line, length))
            sink(*sample);
    });
    // A small log gets a small buffer; a big one is read 1 MiB at a time.
    const qint64 blockSize = std::clamp<qint64>(file.size() + 1, 4096, kBlockSize);
    const std::unique_ptr<char[]> block(new char[size_t(blockSize)]);
    bool first = true;
    for (;;) {
        const qint64 n = file.read(block.get(), blockSize);
        if (n <= 0)
            break;
        qsizetype skip = 0;
        if (first && QByteArrayView(block.get(), n).startsWith(kByteOrderMark))
            skip = kByteOrderMark.size();
        first = false;
        splitter.feed(block.get() + skip, qsizetype(n) - skip);
    }
    splitter.finish();
    return true;
}

FrameLog::Sample toSample(const RawSample& raw)
{
    return FrameLog::Sample {QDateTime::fromMSecsSinceEpoch(raw.msecs, Qt::LocalTime), raw.frame};
}

} // namespace

namespace FrameLog {

bool canMeasure(const GameFingerprint& fingerprint)
{
    const bool unreal = fingerprint.engine == GameEngineKind::unreal4 || fingerprint.engine == GameEngineKind::unreal5;
    return unreal && fingerprint.unrealProject && !fingerprint.unrealProject->isEmpty();
}

QList<Sample> samples(const QString& path)
{
    QList<Sample> result;
    parseFile(path, [&](const RawSample& raw) { result.append(toSample(raw)); });
    return result;
}

QList<Sample> parse(QByteArrayView text)
{
    QList<Sample> result;
    parseBytes(text, [&](const RawSample& raw) { result.append(toSample(raw)); });
    return result;
}

std::optional<Reading> reading(const QString& path, const std::optional<QDateTime>& since)
{
    const std::optional<qint64> from = since ? std::optional(since->toMSecsSinceEpoch()) : std::nullopt;
    std::optional<RawSample> previous;
    std::vector<double> rates;
    parseFile(path, [&](const RawSample& sample) {
        if (from && sample.msecs < *from)
            return;
        if (previous) {
            const qint64 gap = sample.msecs - previous->msecs;
            if (gap > kShortestGapMs && gap < kLongestGapMs && sample.frame > previous->frame)
                rates.push_back(double(sample.frame - previous->frame) / (double(gap) / 1000.0));
        }
        previous = sample;
    });
    if (rates.empty())
        return std::nullopt;
    // Only two ranks are needed: partial selection instead of sorting millions of rates.
    const size_t n = rates.size();
    std::nth_element(rates.begin(), rates.begin() + qsizetype(n / 2), rates.end());
    const double median = rates[n / 2];
    if (n / 5 < n / 2)
        std::nth_element(rates.begin(), rates.begin() + qsizetype(n / 5), rates.begin() + qsizetype(n / 2));
    return Reading {median, rates[n / 5], int(std::min<size_t>(n, size_t(std::numeric_limits<int>::max())))};
}

} // namespace FrameLog
