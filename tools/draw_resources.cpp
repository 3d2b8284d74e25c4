// Draws every picture and icon that Tintora shows and writes them as PNG files into resources/.
// The PNGs are committed; after changing a drawing, regenerate them with:
//   cmake -S . -B build -G Ninja && cmake --build build --target regenerate_resources
//
// Small pictures are drawn pixel by pixel (no antialiasing) so that they stay crisp and keep
// few colours; every file is written with a palette when it has at most 256 colours.

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QImage canvas(int width, int height, QColor fill = Qt::transparent)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

QList<QRgb> colours(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QSet<QRgb> seen;
    QList<QRgb> ordered;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = qAlpha(line[x]) == 0 ? 0 : line[x];
            if (!seen.contains(p)) {
                seen.insert(p);
                ordered << p;
            }
        }
    }
    return ordered;
}

// Writes the image with a palette of exactly its colours when it has at most 256 of them,
// then reads the file back to make sure no pixel changed on the way.
void save(const QImage &image, const QString &outDir, const QString &name)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QList<QRgb> table = colours(argb);
    QImage out;
    if (table.size() <= 256) {
        QHash<QRgb, int> index;
        for (int i = 0; i < table.size(); ++i)
            index.insert(table[i], i);
        out = QImage(argb.size(), QImage::Format_Indexed8);
        out.setColorTable(table);
        for (int y = 0; y < argb.height(); ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
            uchar *dst = out.scanLine(y);
            for (int x = 0; x < argb.width(); ++x)
                dst[x] = uchar(index.value(qAlpha(line[x]) == 0 ? 0 : line[x]));
        }
    } else {
        out = argb.hasAlphaChannel() ? argb : argb.convertToFormat(QImage::Format_RGB32);
    }

    const QString path = QDir(outDir).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImageWriter writer(path, "png");
    writer.setQuality(0); // PNG is lossless; 0 asks for the strongest compression
    if (!writer.write(out))
        fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));

    const QImage back = QImage(path).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb a = argb.pixel(x, y), b = back.pixel(x, y);
            if (a != b && !(qAlpha(a) == 0 && qAlpha(b) == 0))
                fail(QStringLiteral("%1 did not read back as written at %2,%3")
                         .arg(path)
                         .arg(x)
                         .arg(y));
        }
    std::printf("%-40s %4dx%-4d %4lld colours\n", qPrintable(name), image.width(), image.height(),
                static_cast<long long>(table.size()));
}

void requireColours(const QImage &image, const QString &name, int most)
{
    const auto count = colours(image).size();
    if (count > most)
        fail(
            QStringLiteral("%1 has %2 colours, at most %3 allowed").arg(name).arg(count).arg(most));
}

// ---------------------------------------------------------------------------------------------
// A 5x7 pixel font for the sample screens' text boxes: each glyph is seven rows of five
// pixels, top row first.

const char *glyph(char c)
{
    switch (c) {
    case 'A':
        return ".###.#...##...#######...##...##...#";
    case 'B':
        return "####.#...##...#####.#...##...#####.";
    case 'C':
        return ".###.#...##....#....#....#...#.###.";
    case 'D':
        return "####.#...##...##...##...##...#####.";
    case 'E':
        return "######....#....####.#....#....#####";
    case 'F':
        return "######....#....####.#....#....#....";
    case 'G':
        return ".###.#...##....#.####...##...#.###.";
    case 'H':
        return "#...##...##...#######...##...##...#";
    case 'I':
        return ".###...#....#....#....#....#...###.";
    case 'J':
        return "..###...#....#....#....#.#..#..##..";
    case 'K':
        return "#...##..#.#.#..##...#.#..#..#.#...#";
    case 'L':
        return "#....#....#....#....#....#....#####";
    case 'M':
        return "#...###.###.#.##.#.##...##...##...#";
    case 'N':
        return "#...##...###..##.#.##..###...##...#";
    case 'O':
        return ".###.#...##...##...##...##...#.###.";
    case 'P':
        return "####.#...##...#####.#....#....#....";
    case 'Q':
        return ".###.#...##...##...##.#.##..#..##.#";
    case 'R':
        return "####.#...##...#####.#.#..#..#.#...#";
    case 'S':
        return ".#####....#.....###.....#....#####.";
    case 'T':
        return "#####..#....#....#....#....#....#..";
    case 'U':
        return "#...##...##...##...##...##...#.###.";
    case 'V':
        return "#...##...##...##...##...#.#.#...#..";
    case 'W':
        return "#...##...##...##.#.##.#.##.#.#.#.#.";
    case 'X':
        return "#...##...#.#.#...#...#.#.#...##...#";
    case 'Y':
        return "#...##...#.#.#...#....#....#....#..";
    case 'Z':
        return "#####....#...#...#...#...#....#####";
    case '!':
        return "..#....#....#....#....#.........#..";
    case '.':
        return "................................#..";
    case ',':
        return "...........................#...#...";
    case '?':
        return ".###.#...#....#...#...#.........#..";
    case '\'':
        return "..#....#...........................";
    case '-':
        return "................###................";
    default:
        return "";
    }
}

void drawText(QImage &image, int x, int y, const char *text, QColor colour)
{
    const QRgb rgb = colour.rgba();
    for (const char *c = text; *c; ++c, x += 6) {
        const char *bits = glyph(*c);
        const int n = int(std::strlen(bits));
        for (int i = 0; i < n; ++i)
            if (bits[i] == '#') {
                const int px = x + i % 5, py = y + i / 5;
                if (image.rect().contains(px, py))
                    image.setPixel(px, py, rgb);
            }
    }
}

// ---------------------------------------------------------------------------------------------
// The program icon: a cartridge whose label carries a four-colour palette strip. It is drawn
// for each size on a 32-unit grid; below 64 px every edge is snapped to whole pixels and drawn
// without antialiasing so the small icons stay sharp and within 16 colours.

namespace icon {
const QColor Outline(0x23, 0x23, 0x2f);
const QColor Body(0xa9, 0xa9, 0xbc);
const QColor Light(0xd2, 0xd2, 0xde);
const QColor Shade(0x82, 0x82, 0x98);
const QColor Label(0xf2, 0xee, 0xdf);
const QColor Ink(0x4b, 0x4b, 0x5e);
const QColor Swatch[4] = {QColor(0xe0, 0x4a, 0x5a), QColor(0xf2, 0xc0, 0x4a),
                          QColor(0x3f, 0xae, 0x6a), QColor(0x3a, 0x66, 0xc8)};
} // namespace icon

struct Grid {
    double unit;
    bool snap;
    double v(double units) const
    {
        const double px = units * unit;
        return snap ? std::round(px) : px;
    }
    QPointF p(double x, double y) const { return {v(x), v(y)}; }
    QRectF r(double x, double y, double w, double h) const
    {
        double left = v(x), top = v(y), right = v(x + w), bottom = v(y + h);
        if (snap) {
            right = std::max(right, left + 1);
            bottom = std::max(bottom, top + 1);
        }
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }
};

// Moves each edge of a convex, clockwise polygon inwards by d.
QPolygonF inset(const QPolygonF &poly, double d, bool snap)
{
    const int n = poly.size();
    QPolygonF out;
    for (int i = 0; i < n; ++i) {
        const QPointF a = poly[(i + n - 1) % n], b = poly[i], c = poly[(i + 1) % n];
        auto normal = [](QPointF from, QPointF to) {
            const QPointF e = to - from;
            const double len = std::hypot(e.x(), e.y());
            return QPointF(-e.y() / len, e.x() / len); // inwards for clockwise on screen
        };
        const QPointF n1 = normal(a, b), n2 = normal(b, c);
        // Intersection of the two edges moved by d along their normals.
        const QPointF bisector = n1 + n2;
        const double cosHalf = (n1.x() * bisector.x() + n1.y() * bisector.y());
        QPointF q = b + bisector * (d / cosHalf);
        if (snap)
            q = QPointF(std::round(q.x()), std::round(q.y()));
        out << q;
    }
    return out;
}

void drawCartridge(QPainter &painter, int size, bool forceSnap = false)
{
    const bool snap = forceSnap || size < 64;
    const Grid g{size / 32.0, snap};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, !snap);
    painter.setPen(Qt::NoPen);

    const double line = snap ? std::max(1.0, std::round(g.unit * 0.75)) : g.unit * 0.7;
    const QPolygonF outer{g.p(4, 1), g.p(24, 1), g.p(28, 5), g.p(28, 31), g.p(4, 31)};
    const QPolygonF inner = inset(outer, line, snap);
    painter.setBrush(icon::Outline);
    painter.drawPolygon(outer);
    painter.setBrush(icon::Body);
    painter.drawPolygon(inner);

    // Light from the top left: a lit rim there, a shaded rim at the right and bottom.
    QPainterPath body;
    body.addPolygon(inner);
    painter.setClipPath(body);
    const double rim = snap ? std::max(1.0, std::round(g.unit)) : g.unit;
    const QRectF box = inner.boundingRect();
    painter.fillRect(QRectF(box.left(), box.top(), rim, box.height()), icon::Light);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), rim), icon::Light);
    painter.fillRect(QRectF(box.right() - rim, box.top(), rim, box.height()), icon::Shade);
    painter.fillRect(QRectF(box.left(), box.bottom() - rim, box.width(), rim), icon::Shade);
    painter.setClipping(false);

    // Grip ridges at the top, where there is room for them.
    if (size >= 32)
        for (double y : {3.0, 5.0})
            painter.fillRect(g.r(9, y, 12, 1), icon::Shade);

    // The label in its recess.
    painter.fillRect(g.r(7, 8, 18, 18), icon::Shade);
    painter.fillRect(g.r(8, 9, 16, 16), icon::Label);
    painter.fillRect(g.r(10, 11, 12, 2), icon::Ink);
    if (size >= 32)
        painter.fillRect(g.r(10, 14, 7, 1), icon::Ink);

    // The palette strip: four equal swatches in a dark frame; at 16 px there is room only for
    // the swatches, two pixels each.
    QRectF strip;
    if (size < 32) {
        strip = g.r(8, 17, 16, 5);
    } else {
        const QRectF frame = g.r(9, 16, 14, 7);
        painter.fillRect(frame, icon::Outline);
        const double border = snap ? 1.0 : line * 0.6;
        strip = frame.adjusted(border, border, -border, -border);
    }
    double step = strip.width() / 4;
    if (snap)
        step = std::floor(step);
    const double left =
        snap ? strip.left() + std::floor((strip.width() - 4 * step) / 2) : strip.left();
    for (int i = 0; i < 4; ++i) {
        QRectF swatch(left + i * step, strip.top(), step, strip.height());
        if (i == 3 && snap)
            swatch.setRight(strip.right());
        if (i == 0 && snap)
            swatch.setLeft(strip.left());
        painter.fillRect(swatch, icon::Swatch[i]);
    }

    // An arrow below the label shows which way the cartridge goes in.
    if (size >= 32) {
        painter.setBrush(icon::Shade);
        painter.drawPolygon(QPolygonF{g.p(13, 27), g.p(19, 27), g.p(16, 30)});
    }
    painter.restore();
}

QImage programIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter painter(&image);
    drawCartridge(painter, size);
    painter.end();
    return image;
}

// ---------------------------------------------------------------------------------------------
// 16x16 menu icons, drawn in whole pixels.

void box(QPainter &p, int x, int y, int w, int h, QColor fill, QColor edge)
{
    p.fillRect(x, y, w, h, edge);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

QImage menuColor()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    const QColor edge(0x40, 0x40, 0x50);
    box(p, 0, 0, 16, 16, QColor(0xf4, 0xf4, 0xf0), edge);
    // Round off the frame's corners.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (QPoint c : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        p.fillRect(c.x(), c.y(), 1, 1, Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QPoint at[4] = {{2, 2}, {9, 2}, {2, 9}, {9, 9}};
    for (int i = 0; i < 4; ++i)
        box(p, at[i].x(), at[i].y(), 5, 5, icon::Swatch[i], icon::Swatch[i].darker(150));
    p.end();
    return image;
}

QImage menuSave()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    const QColor edge(0x1a, 0x26, 0x5a), body(0x34, 0x58, 0xb0), metal(0xc8, 0xcc, 0xd8);
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawPolygon(
        QPolygon{QPoint(1, 1), QPoint(13, 1), QPoint(15, 3), QPoint(15, 15), QPoint(1, 15)});
    p.setBrush(body);
    p.drawPolygon(
        QPolygon{QPoint(2, 2), QPoint(13, 2), QPoint(14, 3), QPoint(14, 14), QPoint(2, 14)});
    // Shutter with its window.
    box(p, 4, 1, 8, 6, metal, edge);
    p.fillRect(9, 2, 2, 4, body);
    // Label.
    box(p, 3, 9, 10, 6, QColor(0xfa, 0xfa, 0xf6), edge);
    p.fillRect(5, 11, 6, 1, QColor(0xa0, 0xa8, 0xc0));
    p.fillRect(5, 13, 4, 1, QColor(0xa0, 0xa8, 0xc0));
    p.end();
    return image;
}

QImage menuAbout()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1a, 0x48, 0x98), 1));
    p.setBrush(QColor(0x30, 0x70, 0xd0));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor white(0xff, 0xff, 0xff);
    p.fillRect(7, 3, 2, 2, white);  // dot
    p.fillRect(6, 6, 3, 1, white);  // serif
    p.fillRect(7, 6, 2, 6, white);  // stem
    p.fillRect(6, 11, 4, 1, white); // foot
    p.end();
    return image;
}

QImage menuExit()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    const QColor frame(0x5a, 0x3a, 0x1a), dark(0x24, 0x24, 0x30), wood(0xb8, 0x80, 0x44);
    box(p, 1, 1, 9, 14, dark, frame);
    // The door leaf, swung open towards the viewer.
    p.setBrush(frame);
    p.drawPolygon(QPolygon{QPoint(1, 1), QPoint(6, 3), QPoint(6, 16), QPoint(1, 14)});
    p.setBrush(wood);
    p.drawPolygon(QPolygon{QPoint(2, 3), QPoint(5, 4), QPoint(5, 14), QPoint(2, 13)});
    p.fillRect(4, 8, 1, 2, QColor(0xf0, 0xd0, 0x60)); // knob
    // An arrow leaving through the door.
    const QColor arrowEdge(0x1c, 0x6a, 0x2a), arrow(0x40, 0xb8, 0x50);
    p.setBrush(arrowEdge);
    p.drawPolygon(QPolygon{QPoint(7, 6), QPoint(11, 6), QPoint(11, 3), QPoint(16, 8),
                           QPoint(11, 13), QPoint(11, 10), QPoint(7, 10)});
    p.setBrush(arrow);
    p.drawPolygon(QPolygon{QPoint(8, 7), QPoint(12, 7), QPoint(12, 5), QPoint(14, 8),
                           QPoint(12, 11), QPoint(12, 9), QPoint(8, 9)});
    p.end();
    return image;
}

QImage menuOpen()
{
    QImage image = canvas(16, 16);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    const QColor edge(0x8a, 0x5a, 0x10), back(0xe0, 0xa8, 0x40), front(0xf8, 0xd0, 0x70);
    // Back of the folder with its tab.
    box(p, 1, 2, 6, 3, back, edge);
    box(p, 1, 4, 13, 11, back, edge);
    // A sheet inside.
    box(p, 3, 5, 9, 6, QColor(0xfc, 0xfc, 0xfc), QColor(0x9a, 0x9a, 0xa8));
    // Front flap, tilted open.
    p.setBrush(edge);
    p.drawPolygon(QPolygon{QPoint(1, 15), QPoint(3, 8), QPoint(16, 8), QPoint(14, 15)});
    p.setBrush(front);
    p.drawPolygon(QPolygon{QPoint(2, 14), QPoint(4, 9), QPoint(15, 9), QPoint(13, 14)});
    p.end();
    return image;
}

// ---------------------------------------------------------------------------------------------
// The sample screens, in the four flat colours of a palette page's labels: red for Color1,
// lime for Color2, blue for Color3 and white for Color4. As in a game's four-shade palette,
// Color1 paints the ground and the text box, Color2 the grass and fills, Color3 the shading
// and Color4 the outlines and the text.

const QColor C1(0xff, 0x00, 0x00);
const QColor C2(0x00, 0xff, 0x00);
const QColor C3(0x00, 0x00, 0xff);
const QColor C4(0xff, 0xff, 0xff);

void frame(QPainter &p, int x, int y, int w, int h, QColor fill)
{
    p.fillRect(x, y, w, h, C4);
    p.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
}

void grass(QPainter &p, int x, int y, int w, int h)
{
    p.fillRect(x, y, w, h, C2);
    // Tufts on an 8-pixel grid, like tiles.
    for (int ty = y; ty + 8 <= y + h; ty += 8)
        for (int tx = x; tx + 8 <= x + w; tx += 8) {
            p.fillRect(tx + 2, ty + 3, 1, 2, C3);
            p.fillRect(tx + 3, ty + 2, 1, 2, C3);
            p.fillRect(tx + 4, ty + 3, 1, 2, C3);
        }
}

void tree(QPainter &p, int x, int y)
{
    // A 16x16 tree: round crown with a shaded side, short trunk.
    p.fillRect(x + 6, y + 11, 4, 5, C4);
    p.fillRect(x + 7, y + 11, 2, 4, C3);
    p.setBrush(C2);
    p.setPen(C4);
    p.drawEllipse(x + 1, y, 13, 12);
    p.setPen(Qt::NoPen);
    p.fillRect(x + 9, y + 4, 2, 2, C3);
    p.fillRect(x + 10, y + 7, 2, 2, C3);
    p.fillRect(x + 7, y + 8, 2, 2, C3);
    p.fillRect(x + 4, y + 3, 2, 1, C4);
}

void house(QPainter &p, int x, int y)
{
    // A 40x32 house: tiled roof, wall with two windows and a door.
    frame(p, x + 28, y - 4, 6, 8, C1); // chimney
    p.setBrush(C3);
    p.setPen(C4);
    p.drawPolygon(
        QPolygon{QPoint(x + 4, y), QPoint(x + 35, y), QPoint(x + 39, y + 14), QPoint(x, y + 14)});
    p.setPen(Qt::NoPen);
    for (int ry = y + 4; ry < y + 14; ry += 4)
        p.fillRect(x + 3, ry, 34, 1, C2);
    frame(p, x + 2, y + 14, 36, 18, C1);
    for (int wx : {x + 6, x + 26}) {
        frame(p, wx, y + 18, 8, 7, C2);
        p.fillRect(wx + 4, y + 19, 1, 5, C4);
    }
    frame(p, x + 16, y + 20, 8, 12, C3);
    p.fillRect(x + 21, y + 26, 1, 1, C2);
}

void textBox(QImage &image, int x, int y, int w, int h)
{
    QPainter p(&image);
    p.fillRect(x, y, w, h, C4);
    p.fillRect(x + 2, y + 2, w - 4, h - 4, C1);
    p.fillRect(x + 3, y + 3, w - 6, h - 6, C4);
    p.fillRect(x + 4, y + 4, w - 8, h - 8, C1);
}

QImage sampleScreen()
{
    QImage image = canvas(160, 144, C1);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Grass everywhere but the paths and the house plots.
    grass(p, 0, 16, 64, 48);
    grass(p, 96, 16, 64, 48);
    grass(p, 0, 80, 72, 16);
    grass(p, 88, 80, 72, 16);
    p.fillRect(8, 20, 48, 40, C1); // plots
    p.fillRect(104, 20, 48, 40, C1);
    // Path edges.
    for (int x = 0; x < 160; x += 4) {
        if (x >= 64 && x < 96)
            continue;
        p.fillRect(x, 64, 2, 1, C3);
        p.fillRect(x, 79, 2, 1, C3);
    }

    // A row of trees along the top.
    for (int x = 0; x < 160; x += 16)
        tree(p, x, 0);
    house(p, 12, 26);
    house(p, 108, 26);

    // A signpost by the crossing.
    p.fillRect(98, 68, 1, 10, C4);
    frame(p, 92, 66, 13, 6, C2);

    // A pond in the lower grass.
    p.setBrush(C3);
    p.setPen(C4);
    p.drawRoundedRect(112, 82, 40, 12, 3, 3);
    p.setPen(Qt::NoPen);
    for (int x = 118; x < 148; x += 10)
        p.fillRect(x, 87, 4, 1, C4);

    // Flowers.
    for (QPoint f : {QPoint(20, 86), QPoint(44, 88), QPoint(100, 86)}) {
        p.fillRect(f.x() - 1, f.y(), 3, 1, C4);
        p.fillRect(f.x(), f.y() - 1, 1, 3, C4);
        p.fillRect(f.x(), f.y(), 1, 1, C1);
    }

    // The walker on the path, facing down.
    const int wx = 74, wy = 60;
    frame(p, wx + 2, wy, 8, 4, C3);     // cap
    frame(p, wx + 2, wy + 3, 8, 6, C1); // face
    p.fillRect(wx + 4, wy + 5, 1, 2, C4);
    p.fillRect(wx + 7, wy + 5, 1, 2, C4);
    frame(p, wx + 1, wy + 8, 10, 6, C2); // coat
    p.fillRect(wx + 3, wy + 14, 2, 2, C4);
    p.fillRect(wx + 7, wy + 14, 2, 2, C4);
    p.end();

    textBox(image, 0, 96, 160, 48);
    drawText(image, 10, 108, "WELCOME TO TINTORA!", C4);
    drawText(image, 10, 124, "PICK YOUR COLORS.", C4);
    QPainter arrow(&image);
    arrow.fillRect(146, 134, 5, 1, C4);
    arrow.fillRect(147, 135, 3, 1, C4);
    arrow.fillRect(148, 136, 1, 1, C4);
    arrow.end();
    return image;
}

// Only rows 94 to 126 and columns 0 to 32 of this picture are ever shown: the top-left corner
// of the text box, where the game draws its font.
QImage fontBox()
{
    QImage image = canvas(169, 143, C1);
    QPainter p(&image);
    grass(p, 0, 0, 169, 88);
    p.fillRect(0, 40, 169, 16, C1);
    p.end();
    textBox(image, 1, 97, 167, 46);
    drawText(image, 9, 106, "TEXT IS DRAWN IN", C4);
    drawText(image, 9, 117, "THIS FONT BOX.", C4);
    return image;
}

// ---------------------------------------------------------------------------------------------
// The About box's background: a dark blue gradient laid out as coarse screen pixels, with a
// faint cartridge at the right where no text stands.

QImage aboutBackground()
{
    const int width = 321, height = 225, cell = 3;
    QImage image = canvas(width, height);
    const QColor top(0x24, 0x32, 0x5c), bottom(0x0a, 0x0e, 0x20);
    const int levels = 24;
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int cx = x / cell, cy = y / cell;
            // Diagonal gradient, stepped per cell and in a few levels like an old screen.
            const double t = std::clamp(
                (cy * cell * 0.8 + cx * cell * 0.25) / (height * 0.8 + width * 0.25), 0.0, 1.0);
            const double level = std::round(t * (levels - 1)) / (levels - 1);
            auto mix = [level](int a, int b) { return int(std::lround(a + (b - a) * level)); };
            QColor c(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()),
                     mix(top.blue(), bottom.blue()));
            if (x % cell == cell - 1 || y % cell == cell - 1)
                c = c.darker(125); // the gap between screen pixels
            line[x] = c.rgb();
        }
    }
    QPainter p(&image);
    QImage mark = canvas(96, 96);
    {
        QPainter mp(&mark);
        drawCartridge(mp, 96, true);
    }
    p.setOpacity(0.22);
    p.drawImage(206, 92, mark);
    p.end();
    return image;
}

// A picture once more as the ARGB32 words Qt reads from its saved PNG, for a source file to
// compile in: the window's icon is then set without reading any file.
void saveAsWords(const QString &outDir, const QString &png, const QString &name)
{
    const QImage image = QImage(QDir(outDir).filePath(png)).convertToFormat(QImage::Format_ARGB32);
    if (image.isNull())
        fail(QStringLiteral("cannot read back ") + png);
    QString text =
        QStringLiteral("// Drawn by tools/draw_resources.cpp: %1 as %2 x %3 ARGB32 words, "
                       "row by row.\n")
            .arg(png)
            .arg(image.width())
            .arg(image.height());
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            text += QStringLiteral("0x%1,%2")
                        .arg(line[x], 8, 16, QLatin1Char('0'))
                        .arg(x % 8 == 7 ? QStringLiteral("\n") : QStringLiteral(" "));
    }
    QFile file(QDir(outDir).filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text.toLatin1()) != text.size())
        fail(QStringLiteral("cannot write ") + name);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: draw_resources <resources folder>\n");
        return 2;
    }
    const QString out = args.at(1);
    try {
        const QImage appIcon = programIcon(32);
        requireColours(appIcon, QStringLiteral("program icon"), 16);
        save(appIcon, out, QStringLiteral("icons/tintora.png"));
        saveAsWords(out, QStringLiteral("icons/tintora.png"),
                    QStringLiteral("icons/tintora-words.inc"));
        for (int size : {16, 32, 48, 64, 128, 256})
            save(programIcon(size), out, QStringLiteral("icons/hicolor/%1/tintora.png").arg(size));

        save(menuColor(), out, QStringLiteral("icons/menu-color.png"));
        save(menuSave(), out, QStringLiteral("icons/menu-save.png"));
        save(menuAbout(), out, QStringLiteral("icons/menu-about.png"));
        save(menuExit(), out, QStringLiteral("icons/menu-exit.png"));
        save(menuOpen(), out, QStringLiteral("icons/menu-open.png"));

        const QImage screen = sampleScreen();
        const QImage font = fontBox();
        for (const QImage *picture : {&screen, &font}) {
            const QList<QRgb> used = colours(*picture);
            const QSet<QRgb> four{C1.rgb(), C2.rgb(), C3.rgb(), C4.rgb()};
            if (QSet<QRgb>(used.begin(), used.end()) != four)
                fail(QStringLiteral("a sample screen must use exactly the four palette colours"));
        }
        save(screen, out, QStringLiteral("pictures/sample-screen.png"));
        save(font, out, QStringLiteral("pictures/font-box.png"));
        save(aboutBackground(), out, QStringLiteral("pictures/about-background.png"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "draw_resources: %s\n", e.what());
        return 1;
    }
    return 0;
}
