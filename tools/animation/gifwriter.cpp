/*
 * Builds a looping GIF89a in memory from same-sized frames: it chooses one shared 256-entry
 * palette, maps every pixel to a palette index, and writes each frame as the LZW-compressed
 * rectangle that differs from the frame before. The palette is the frames' exact colours when
 * there are at most 256, else a median cut over 15-bit colour cells. Mapper turns colours into
 * indices and stores the result of each nearest-colour search. BitWriter packs lzw's
 * variable-width codes, and encodeGif lays out the GIF blocks byte by byte.
 */
#include "tools/animation/gifwriter.h"

#include <QHash>
#include <QRect>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace rq::animation {

namespace {

using Palette = std::vector<QRgb>;

// The colours of a median-cut box: 15-bit colour cells with their pixel counts and the
// sums of their exact components, so that a box's colour is the true mean of its pixels.
struct Cell
{
    quint16 key = 0;
    quint64 count = 0, red = 0, green = 0, blue = 0;
    // Channel 0 is red in bits 10 to 14, 1 is green, and 2 is blue in bits 0 to 4.
    int component(int channel) const { return (key >> (10 - 5 * channel)) & 31; }
};

struct Box
{
    std::vector<Cell> cells;
    quint64 pixels() const
    {
        quint64 sum = 0;
        for (const Cell &cell : cells)
            sum += cell.count;
        return sum;
    }
    // The channel with the widest range, and that range.
    std::pair<int, int> widest() const
    {
        int best = 0, range = -1;
        for (int channel = 0; channel < 3; ++channel) {
            int low = 31, high = 0;
            for (const Cell &cell : cells) {
                low = std::min(low, cell.component(channel));
                high = std::max(high, cell.component(channel));
            }
            if (high - low > range) {
                best = channel;
                range = high - low;
            }
        }
        return {best, range};
    }
    QRgb mean() const
    {
        quint64 n = 0, r = 0, g = 0, b = 0;
        for (const Cell &cell : cells) {
            n += cell.count;
            r += cell.red;
            g += cell.green;
            b += cell.blue;
        }
        return n == 0 ? qRgb(0, 0, 0)
                      : qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
    }
};

quint16 cellKey(QRgb color)
{
    // (200, 100, 50) keeps its top 5 bits, 25, 12 and 6, giving 25 << 10 | 12 << 5 | 6 = 25990.
    return quint16((qRed(color) >> 3) << 10 | (qGreen(color) >> 3) << 5 | (qBlue(color) >> 3));
}

Palette medianCut(const QList<GifFrame> &frames)
{
    std::vector<Cell> cells(32768);
    for (const GifFrame &frame : frames) {
        for (int y = 0; y < frame.image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(frame.image.constScanLine(y));
            for (int x = 0; x < frame.image.width(); ++x) {
                Cell &cell = cells[cellKey(line[x])];
                ++cell.count;
                cell.red += quint64(qRed(line[x]));
                cell.green += quint64(qGreen(line[x]));
                cell.blue += quint64(qBlue(line[x]));
            }
        }
    }
    Box all;
    // Keys are set here because every cell was created with key 0; only cells with pixels enter
    // the first box.
    for (quint16 key = 0; key < cells.size(); ++key) {
        if (cells[key].count > 0) {
            cells[key].key = key;
            all.cells.push_back(cells[key]);
        }
    }
    std::vector<Box> boxes{all};
    while (boxes.size() < 256) {
        // Split the box that holds the most pixels over the widest range.
        auto pick = boxes.end();
        quint64 weight = 0;
        for (auto it = boxes.begin(); it != boxes.end(); ++it) {
            const auto [channel, range] = it->widest();
            const quint64 w = it->pixels() * quint64(range);
            // A box of one cell or with no range can't be split; when none can, the loop ends
            // early and the palette has fewer than 256 colours.
            if (it->cells.size() > 1 && range > 0 && w > weight) {
                weight = w;
                pick = it;
            }
        }
        if (pick == boxes.end())
            break;
        const int channel = pick->widest().first;
        std::sort(pick->cells.begin(), pick->cells.end(), [channel](const Cell &a, const Cell &b) {
            return a.component(channel) < b.component(channel);
        });
        const quint64 half = pick->pixels() / 2;
        quint64 seen = 0;
        size_t cut = 0;
        // Counts 5, 1, 1, 1 give half 4; the first cell already passes it, so cut stays 0 and is
        // raised to 1 below, splitting [5] from [1, 1, 1].
        while (cut + 1 < pick->cells.size() && seen + pick->cells[cut].count <= half)
            seen += pick->cells[cut++].count;
        cut = std::max<size_t>(cut, 1);
        Box upper;
        upper.cells.assign(pick->cells.begin() + qsizetype(cut), pick->cells.end());
        // `pick` is finished with before push_back, which may move the boxes.
        pick->cells.resize(cut);
        boxes.push_back(std::move(upper));
    }
    Palette palette;
    for (const Box &box : boxes)
        palette.push_back(box.mean());
    return palette;
}

// The frames' own colours, when they are few enough to be the palette.
bool exactColours(const QList<GifFrame> &frames, Palette &palette)
{
    // A 257th distinct colour returns false with `palette` part filled; the caller then replaces
    // it.
    QHash<QRgb, int> seen;
    for (const GifFrame &frame : frames) {
        for (int y = 0; y < frame.image.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(frame.image.constScanLine(y));
            for (int x = 0; x < frame.image.width(); ++x) {
                if (!seen.contains(line[x])) {
                    if (seen.size() == 256)
                        return false;
                    seen.insert(line[x], int(palette.size()));
                    palette.push_back(line[x]);
                }
            }
        }
    }
    return true;
}

int distance(QRgb a, QRgb b)
{
    const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
    return 2 * r * r + 4 * g * g + 3 * bl * bl; // the eye's weights, roughly
}

class Mapper
{
  public:
    // Holds a reference, so `palette` must outlive the Mapper. Where a colour repeats, as in the
    // black padding, the later index stays in m_index; both entries hold that colour.
    Mapper(const Palette &palette, bool exact)
        : m_palette(palette)
        , m_exact(exact)
    {
        for (size_t i = 0; i < palette.size(); ++i)
            m_index.insert(palette[i], quint8(i));
    }

    quint8 operator()(QRgb color)
    {
        // RGB32 pixels and qRgb values carry alpha 0xff, so forcing it keeps every key comparable
        // with the palette's.
        color |= 0xff000000u;
        if (const auto it = m_index.constFind(color); it != m_index.cend())
            return *it;
        Q_ASSERT(!m_exact);
        int best = 0, bestDistance = INT_MAX;
        // Ties keep the lower index; the answer is stored, so each distinct colour is searched
        // once.
        for (size_t i = 0; i < m_palette.size(); ++i) {
            const int d = distance(color, m_palette[i]);
            if (d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        m_index.insert(color, quint8(best));
        return quint8(best);
    }

  private:
    const Palette &m_palette;
    bool m_exact;
    QHash<QRgb, quint8> m_index;
};

class BitWriter
{
  public:
    void put(int code, int bits)
    {
        // Codes are packed least significant bit first, as GIF does. Fewer than 8 bits remain
        // between calls and a code has at most 12, so 32 bits hold them; finish pads the last byte
        // with zeros.
        m_accumulator |= quint32(code) << m_bits;
        m_bits += bits;
        while (m_bits >= 8) {
            m_bytes += char(m_accumulator & 0xff);
            m_accumulator >>= 8;
            m_bits -= 8;
        }
    }
    QByteArray finish()
    {
        if (m_bits > 0)
            m_bytes += char(m_accumulator & 0xff);
        return m_bytes;
    }

  private:
    QByteArray m_bytes;
    quint32 m_accumulator = 0;
    int m_bits = 0;
};

// The pixels' indices compressed as GIF's LZW with 8-bit codes at the start.
QByteArray lzw(const std::vector<quint8> &pixels)
{
    constexpr int Clear = 256, End = 257, First = 258, Limit = 4096;
    // Maps a prefix code and the next byte to the code of the longer string, or -1: 4096 × 256
    // entries of 2 bytes, 2 MiB a call.
    std::vector<qint16> table(size_t(Limit) * 256, -1);
    BitWriter out;
    // Nine bits is one more than the minimum code size 8, with 256 and 257 reserved for clear and
    // end.
    int size = 9, next = First;
    out.put(Clear, size);
    int prefix = pixels.empty() ? 0 : pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const size_t entry = size_t(prefix) * 256 + pixels[i];
        if (table[entry] >= 0) {
            prefix = table[entry];
            continue;
        }
        out.put(prefix, size);
        if (next < Limit) {
            table[entry] = qint16(next++);
            // At 9 bits, assigning code 512 makes next 513, so later codes go out in 10 bits; 12
            // is the cap.
            if (next > (1 << size) && size < 12)
                ++size;
        } else {
            // Once all 4096 codes are used, a clear code at the current width resets the table and
            // the width; this string gets no entry.
            out.put(Clear, size);
            std::fill(table.begin(), table.end(), qint16(-1));
            size = 9;
            next = First;
        }
        prefix = pixels[i];
    }
    out.put(prefix, size);
    out.put(End, size);
    return out.finish();
}

void put16(QByteArray &out, int value)
{
    // Little-endian: 300 becomes 0x2C then 0x01.
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void putSubBlocks(QByteArray &out, const QByteArray &data)
{
    // 600 bytes go out as blocks of 255, 255 and 90, each led by its length, then a zero-length
    // terminator.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray piece = data.mid(at, 255);
        out += char(piece.size());
        out += piece;
    }
    out += '\0';
}

struct Indexed
{
    std::vector<quint8> pixels;
    int delayMs = 0;
};

} // namespace

QByteArray encodeGif(const QList<GifFrame> &frames)
{
    if (frames.isEmpty())
        return {};
    const QSize size = frames.first().image.size();
    QList<GifFrame> opaque;
    for (const GifFrame &frame : frames) {
        if (frame.image.size() != size || size.isEmpty())
            return {};
        opaque.append({frame.image.convertToFormat(QImage::Format_RGB32), frame.delayMs});
    }

    Palette palette;
    const bool exact = exactColours(opaque, palette);
    if (!exact)
        palette = medianCut(opaque);
    // The header always declares 256 entries, so a short palette is padded with black.
    palette.resize(256, qRgb(0, 0, 0));
    Mapper map(palette, exact);

    std::vector<Indexed> indexed;
    for (const GifFrame &frame : std::as_const(opaque)) {
        Indexed one;
        one.delayMs = frame.delayMs;
        one.pixels.reserve(size_t(size.width()) * size_t(size.height()));
        for (int y = 0; y < size.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(frame.image.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                one.pixels.push_back(map(line[x]));
        }
        // Merging equal neighbours means each written frame differs from the one before, so the
        // changed rectangle below is never empty.
        if (!indexed.empty() && indexed.back().pixels == one.pixels)
            indexed.back().delayMs += one.delayMs;
        else
            indexed.push_back(std::move(one));
    }

    QByteArray out("GIF89a");
    put16(out, size.width());
    put16(out, size.height());
    // 0x80 marks the table, 0x70 a colour resolution of 7, and 0x07 a size of 2^(7+1) = 256.
    out += char(0xF7); // a global table of 256 colours, 8 bits a component
    out += '\0';       // background colour
    out += '\0';       // square pixels
    for (const QRgb colour : palette) {
        out += char(qRed(colour));
        out += char(qGreen(colour));
        out += char(qBlue(colour));
    }
    out += QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19); // loop for ever

    const std::vector<quint8> *previous = nullptr;
    for (const Indexed &frame : indexed) {
        QRect changed(QPoint(0, 0), size);
        if (previous) {
            // The first frame has nothing to compare with and goes out whole.
            int left = size.width(), top = size.height(), right = -1, bottom = -1;
            for (int y = 0; y < size.height(); ++y) {
                for (int x = 0; x < size.width(); ++x) {
                    const size_t at = size_t(y) * size_t(size.width()) + size_t(x);
                    if (frame.pixels[at] != (*previous)[at]) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
                }
            }
            changed = QRect(QPoint(left, top), QPoint(right, bottom));
        }
        out += QByteArray("\x21\xF9\x04\x04", 4); // the frame stays when the next comes
        // Hundredths of a second, rounded and at least 2: 100 ms gives 10, and 14 ms gives 1,
        // which is raised to 2.
        put16(out, std::max(2, (frame.delayMs + 5) / 10));
        // The transparent index, ignored because flag bit 0 is clear, then the block terminator.
        out += '\0';
        out += '\0';
        out += char(0x2C);
        put16(out, changed.left());
        put16(out, changed.top());
        put16(out, changed.width());
        put16(out, changed.height());
        out += '\0';
        std::vector<quint8> part;
        part.reserve(size_t(changed.width()) * size_t(changed.height()));
        for (int y = changed.top(); y <= changed.bottom(); ++y) {
            const auto begin = frame.pixels.begin() + qsizetype(y) * size.width();
            part.insert(part.end(), begin + changed.left(), begin + changed.right() + 1);
        }
        // LZW minimum code size 8, matching the 9-bit start in lzw.
        out += char(8);
        putSubBlocks(out, lzw(part));
        previous = &frame.pixels;
    }
    out += char(0x3B);
    return out;
}

} // namespace rq::animation
