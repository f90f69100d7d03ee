#pragma once

#include <QWidget>

class SettingsStore;

// The Intelligence tab: whether new questions are made for each page ("QUESTIONS", with the leaf
// note only while that is off), whether X-Ray loads entities and saved artifacts ("X-RAY"), and
// the note that X-Ray choices apply to the next document opened.
class SettingsIntelligenceTab : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsIntelligenceTab(SettingsStore& settings, QWidget* parent = nullptr);

  QWidget* offByDefaultNote() const { return leafNote_; }

 private:
  SettingsStore& settings_;
  QWidget* leafNote_ = nullptr;
};

// The Quiz tab: its heading, the five quiz sources ("SOURCES", with the fallback note only when
// every source is off) and the question type ("QUESTION TYPE") with the sentence of the type in
// effect.
class SettingsQuizTab : public QWidget {
  Q_OBJECT
 public:
  explicit SettingsQuizTab(SettingsStore& settings, QWidget* parent = nullptr);

  // The sentence under the question types for a type in effect.
  static QString questionTypeSentence(const QString& effectiveType);

  QWidget* fallbackNote() const { return fallbackNote_; }
  QWidget* questionTypeNote() const { return typeNote_; }

 private:
  void follow();

  SettingsStore& settings_;
  QWidget* fallbackNote_ = nullptr;
  QWidget* typeNote_ = nullptr;
};
