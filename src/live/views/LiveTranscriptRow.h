#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class ToneLabel;

// One line of a live transcript: the "m:ss" of its start (or the red LIVE marker on the line
// still being transcribed) in a 42-wide column, a thin rule, and the text, which the mouse can
// select except on the live line. The list decides which line is active, live or striped.
class LiveTranscriptRow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int timestampWidth = 42;
  static constexpr int spacing = 9;
  static constexpr int padding = 7;
  static constexpr int lineSpacing = 2;
  static constexpr double activeBackgroundOpacity = 0.07;
  static constexpr double alternateBackgroundOpacity = 0.16;
  static constexpr double idleRuleOpacity = 0.75;
  static constexpr double idleTextOpacity = 0.94;

  LiveTranscriptRow(qint64 timestampMs, const QString& text, bool isActive, bool isLive, bool alternate,
                    QWidget* parent = nullptr);

  qint64 timestampMs() const { return timestampMs_; }
  const QString& text() const { return text_; }
  bool isActive() const { return isActive_; }
  bool isLive() const { return isLive_; }
  bool alternate() const { return alternate_; }
  // The list updates a row in place as its block grows or the live words change.
  void setTimestampMs(qint64 ms);
  void setText(const QString& text);
  void setAlternate(bool alternate);
  // The replay list moves the highlight from row to row as playback goes on.
  void setActive(bool active);

  // What is painted now: the background (none when clear), and the rule's width and colour.
  std::optional<QColor> background() const;
  int ruleWidth() const { return isActive_ ? 2 : 1; }
  QColor ruleColor() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void showText();

  qint64 timestampMs_;
  QString text_;
  bool isActive_;
  bool isLive_;
  bool alternate_;
  ToneLabel* timestamp_ = nullptr;
  QLabel* body_ = nullptr;
};
