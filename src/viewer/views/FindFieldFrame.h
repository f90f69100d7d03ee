#pragma once

#include "app/style/Palette.h"

#include <QWidget>

class QLineEdit;

// A plain one-line text field on a painted rounded surface: the find bars' and the outline
// filter's field. The text field itself has no frame and no background of its own; its text and
// placeholder colours follow the appearance.
class FindFieldFrame : public QWidget {
  Q_OBJECT
 public:
  struct Look {
    DynamicColor fill;
    double fillOpacity = 1;
    DynamicColor border;
    double borderOpacity = 1;
    double cornerRadius = 7;
    DynamicColor text;
  };

  FindFieldFrame(const QString& placeholder, const QFont& font, Look look, QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void applyTextColours();

  Look look_;
  QLineEdit* field_ = nullptr;
  Appearance applied_ = Appearance::other;
};
