#pragma once
// A label whose text wraps at word boundaries from the top; a line that does not fit whole is
// not shown at all, only the first line is shown as far as it goes when the label is lower
// than the font.

#include <QLabel>

namespace platform {

class WrappingLabel final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace platform
