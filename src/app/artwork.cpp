#include "app/artwork.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "ui/printer_colours.h"

namespace pwc {
namespace {

QColor Colour(Rgb rgb) {
  return {rgb.red, rgb.green, rgb.blue};
}

// A transparent square image of pixels × pixels, painted in design units of units × units.
template <typename Paint>
QImage Draw(int pixels, qreal units, Paint paint) {
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(pixels / units, pixels / units);
  paint(painter);
  return image;
}

void Shape(QPainter& painter, const QColor& fill, const QColor& edge, qreal edgeWidth) {
  painter.setBrush(fill);
  painter.setPen(edge.isValid() ? QPen(edge, edgeWidth) : QPen(Qt::NoPen));
}

// On a 32-unit grid: a sheet fed in at the back, the body, the power light, the printed sheet.
void PaintPrinter(QPainter& p, const PrinterColours& c) {
  Shape(p, Colour(c.sheet), Colour(c.sheetEdge), 1);
  p.drawRect(QRectF(9.5, 2.5, 13, 11));
  p.setPen(QPen(Colour(c.lines), 1));
  p.drawLine(QLineF(11.5, 5.5, 20.5, 5.5));
  p.drawLine(QLineF(11.5, 8, 17.5, 8));
  Shape(p, Colour(c.body), Colour(c.bodyEdge), 1);
  p.drawRoundedRect(QRectF(2.5, 11.5, 27, 13), 2.5, 2.5);
  Shape(p, Colour(c.highlight), {}, 0);
  p.drawRoundedRect(QRectF(3.5, 12.5, 25, 3), 1.5, 1.5);
  Shape(p, Colour(c.light), Colour(c.lightEdge), 0.6);
  p.drawEllipse(QPointF(25, 18.5), 1.7, 1.7);
  Shape(p, Colour(c.slot), {}, 0);
  p.drawRect(QRectF(6.5, 20.5, 19, 2));
  Shape(p, Colour(c.sheet), Colour(c.sheetEdge), 1);
  p.drawRect(QRectF(8.5, 21.5, 15, 8));
  p.setPen(QPen(Colour(c.lines), 1));
  p.drawLine(QLineF(10.5, 24.5, 21.5, 24.5));
  p.drawLine(QLineF(10.5, 26.5, 18.5, 26.5));
}

// On a 48-unit grid: the printer, bolder for small sizes, with a Wi-Fi sign above it. The same
// design as resources/app-icon.svg, from which the installed icon files are made.
void PaintIcon(QPainter& p) {
  const PrinterColours& c = kAttachedPrinter;
  const QColor edge("#56616e");
  Shape(p, Colour(c.sheet), edge, 1.5);
  p.drawRect(QRectF(8, 10, 18, 14));
  Shape(p, Colour(c.body), Colour(c.bodyEdge), 1.5);
  p.drawRoundedRect(QRectF(2.75, 20.75, 42.5, 17.5), 3.5, 3.5);
  Shape(p, Colour(c.highlight), {}, 0);
  p.drawRoundedRect(QRectF(4.5, 22.5, 39, 4), 2, 2);
  Shape(p, Colour(c.light), {}, 0);
  p.drawEllipse(QPointF(38.5, 30), 2.2, 2.2);
  Shape(p, Colour(c.slot), {}, 0);
  p.drawRect(QRectF(9, 32, 26, 3));
  Shape(p, Colour(c.sheet), edge, 1.5);
  p.drawRect(QRectF(11, 33.75, 22, 12.5));

  const QColor signal("#f28c1c");
  const QPointF centre(37.75, 16.6);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(signal, 3.2, Qt::SolidLine, Qt::RoundCap));
  for (const qreal radius : {4.5, 9.2}) {
    // Qt angles in 1/16 degree, counter-clockwise from three o'clock: the upper quarter.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 45 * 16,
              90 * 16);
  }
  Shape(p, signal, {}, 0);
  p.drawEllipse(QPointF(37.75, 17), 2.2, 2.2);
}

}  // namespace

QPixmap PrinterPicture(bool attached, qreal devicePixelRatio) {
  const PrinterColours& colours = attached ? kAttachedPrinter : kMissingPrinter;
  QImage image = Draw(qRound(32 * devicePixelRatio), 32,
                      [&colours](QPainter& painter) { PaintPrinter(painter, colours); });
  image.setDevicePixelRatio(devicePixelRatio);
  return QPixmap::fromImage(image);
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Qt picks the pixmap by size × device pixel ratio: 64 and 96 serve 32 and 48 at twice the
  // density.
  for (int size : {16, 32, 48, 64, 96})
    icon.addPixmap(QPixmap::fromImage(Draw(size, 48, PaintIcon)));
  return icon;
}

}  // namespace pwc
