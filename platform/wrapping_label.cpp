/*
 * Lays the text out in word-wrapped lines as wide as the contents rectangle, counts the lines
 * whose bottom still fits its height, and draws only those, clipped to the area.
 */
#include "platform/wrapping_label.h"

#include <QPainter>
#include <QTextLayout>

namespace platform {

void WrappingLabel::paintEvent(QPaintEvent*) {
  const QRect area = contentsRect();
  QTextLayout layout(text(), font(), this);
  QTextOption option(alignment() & Qt::AlignHorizontal_Mask);
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  int shown = 0;
  qreal y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(area.width());
    line.setPosition(QPointF(0, y));
    // The first line is kept even when it is taller than the area; the clip cuts it.
    if (shown > 0 && y + line.height() > area.height()) break;
    ++shown;
    y += line.height();
  }
  layout.endLayout();
  QPainter painter(this);
  painter.setClipRect(area);
  painter.setPen(palette().color(foregroundRole()));
  for (int i = 0; i < shown; ++i) layout.lineAt(i).draw(&painter, area.topLeft());
}

}  // namespace platform
