#pragma once

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class AppState;
class PassageThreadStore;
class QPlainTextEdit;
class TarnwickPlainButton;
class ToneLabel;

// The field at the foot of a thread card: Return adds the reader's comment to the thread,
// Ctrl+Return (any other modifiers too, key repeat included) asks the model about the passage,
// and a blank Ctrl+Return asks it to continue. It keeps the store's activeThreadId and
// activeComposerEmpty in step with its focus and draft, and takes the keyboard when the store's
// pendingComposerActivation names its thread. After any send the field gives the keyboard back to
// the window; Escape closes the thread, and Backspace in an empty field just leaves it. Main
// thread.
class ThreadComposerView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maximumLines = 4;
  static constexpr int spacing = 6;
  static constexpr int sendButtonSize = 22;
  static constexpr double fieldRadius = 8;
  static constexpr double focusBorderOpacity = 0.45;
  static constexpr double disabledSendOpacity = 0.4;
  static constexpr double hintOpacity = 0.55;
  static QString placeholder() { return QStringLiteral("Add a comment…"); }
  static QString hint() {
    return QStringLiteral("Return adds comment · Ctrl+Return asks Tarnwick · blank Ctrl+Return continues · Esc closes");
  }

  // `documentContext` is asked for when a question is sent. An expanded composer is larger and
  // takes the keyboard as it appears.
  ThreadComposerView(AppState& state, QString threadId, std::function<QString()> documentContext, bool expanded,
                     QWidget* parent = nullptr);

  QPlainTextEdit* field() const { return field_; }
  TarnwickPlainButton* sendButton() const { return send_; }
  ToneLabel* hintLabel() const { return hint_; }
  bool isSubmitting() const { return submitting_; }
  // The draft, trimmed, is not empty and no question of this composer is being answered.
  bool canSend() const;

  // Adds the draft as a comment (false) or asks the model (true), as Return and Ctrl+Return do.
  void submit(bool askingAgent);
  // What Escape in the field does instead of closing the thread: the expanded view collapses to
  // its card, as its Collapse button's "Esc" promises.
  void setEscapeAction(std::function<void()> action);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> ask(QString message);
  void finishSend();
  // Escape in the field: the thread closes and the field gives up the keyboard.
  void closeThread();
  void takePendingActivation();
  void updateHeight();
  void updateSendButton();

  QPointer<AppState> state_;
  QPointer<PassageThreadStore> store_;
  const QString threadId_;
  const std::function<QString()> documentContext_;
  std::function<void()> escapeAction_;
  const bool expanded_;
  QWidget* frame_ = nullptr;
  QPlainTextEdit* field_ = nullptr;
  TarnwickPlainButton* send_ = nullptr;
  ToneLabel* hint_ = nullptr;
  bool submitting_ = false;
};
