#include "app/artwork.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap Render(const QString& svg, int size, qreal devicePixelRatio) {
  QSvgRenderer renderer(svg);
  const int pixels = qRound(size * devicePixelRatio);
  QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  image.setDevicePixelRatio(devicePixelRatio);
  return QPixmap::fromImage(image);
}

}  // namespace

QPixmap PrinterPicture(bool attached, qreal devicePixelRatio) {
  return Render(attached ? QStringLiteral(":/artwork/printer.svg")
                         : QStringLiteral(":/artwork/printer-grey.svg"),
                32, devicePixelRatio);
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Qt picks the pixmap by size × device pixel ratio: 64 and 96 serve 32 and 48 at twice the
  // density.
  for (int size : {16, 32, 48, 64, 96}) {
    icon.addPixmap(Render(QStringLiteral(":/artwork/app-icon.svg"), size, 1.0));
  }
  return icon;
}
