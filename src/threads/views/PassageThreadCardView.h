#pragma once

#include "shell/views/ViewSlots.h"
#include "threads/records/PassageThread.h"
#include "threads/records/PassageThreadComment.h"
#include "threads/views/ThreadConversationRows.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class PassageThreadStore;
class ProgressTransition;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class TarnwickPlainButton;
class ThreadComposerView;
class ThreadThinkingIndicator;

// One passage thread: its quoted passage, its conversation (notes, replies with their citations,
// failed replies, quiz notes), the reply composer and the thread's actions. Compact in the margin
// rail: a 260-340 px floating card with a header (the quote, "p. N", expand, the thread menu,
// close) and a row of key hints. Expanded in the expanded view: a wide conversation column beside
// a 220 px control column. Everything is read from the thread store as it changes; while the
// thread is the selected one, the card's shortcuts (Ctrl+P, Ctrl+Shift+S, Ctrl+D, Ctrl+J, Ctrl+K,
// Ctrl+Shift+Backspace) win over the window's. Main thread.
class PassageThreadCardView : public QWidget, public ShadowedView {
  Q_OBJECT
 public:
  enum class Presentation { compact, expanded };

  static constexpr int compactMinimumWidth = 260;
  static constexpr int compactMaximumWidth = 340;
  static constexpr int expandedMinimumColumnWidth = 520;
  static constexpr int controlColumnWidth = 220;
  static constexpr int compactScrollHeight = 260;
  static constexpr int expandedScrollHeight = 540;
  static constexpr double cornerRadius = 12;
  static constexpr double shadowBlur = 14;
  static constexpr double shadowDrop = 6;
  static constexpr double shadowOpacity = 0.35;
  static constexpr int commentScrollMs = 200;
  static constexpr int keyScrollMs = 180;
  // The selected card's own keys, each a chord no window-wide command uses (Ctrl+P stays the
  // omnibar's and Ctrl+K its scroll's neighbour), so a card never takes a key the window binds.
  enum class CardKey { resolve, jump, speak, next, previous, clear };
  struct KeyChord {
    CardKey key;
    QKeyCombination chord;
  };
  static const QList<KeyChord>& keyChords();
  static QKeyCombination chordOf(CardKey key);
  // The chord of a key as its hints show it ("Ctrl+G").
  static QString chordText(CardKey key);

  static QString topMarker() { return QStringLiteral("thread-top"); }
  static QString bottomMarker() { return QStringLiteral("thread-bottom"); }

  // `onCollapse`, when given, puts a close button in the header and runs after a resolve.
  PassageThreadCardView(AppState& state, PassageThread thread, Presentation presentation,
                        std::function<void()> onCollapse = {}, QWidget* parent = nullptr);
  ~PassageThreadCardView() override;

  const PassageThread& thread() const { return thread_; }
  Presentation presentation() const { return presentation_; }
  // The comments shown, oldest first.
  const QList<PassageThreadComment>& comments() const { return comments_; }
  bool isThinking() const { return thinking_; }
  bool isSelected() const { return selected_; }
  // "thread-top", every comment's id, "thread-bottom".
  QStringList scrollAnchorIds() const;
  int scrollAnchorIndex() const { return scrollAnchorIndex_; }
  // Where the conversation was last asked to scroll to, and which anchor, if anywhere.
  std::optional<int> scrollTarget() const { return scrollTarget_; }
  std::optional<QString> scrollTargetAnchor() const { return scrollTargetAnchor_; }

  // The text around the thread's page a question is sent with.
  QString documentContext() const;

  // The thread's actions, as the menu, the control column and the keys run them.
  void jumpToPassage();
  void speakLatestReply();
  void copyConversation();
  void clearMessages();
  // From the control column the expanded view closes too.
  void resolveThread(bool fromControlColumn = false);
  void expandThread();
  // What "Read latest reply" reads, and what "Copy conversation" copies.
  static QString latestReplyText(const QList<PassageThreadComment>& comments, const QString& quote);
  static QString conversationText(const PassageThread& thread, const QList<PassageThreadComment>& comments);

  ThreadComposerView* composer() const { return composer_; }
  QScrollArea* conversation() const { return scroll_; }
  QMenu* threadMenu() const { return menu_; }
  QWidget* controlColumn() const { return controls_; }
  QWidget* keyHints() const { return keyHints_; }
  QWidget* emptyState() const { return empty_; }
  ThreadThinkingIndicator* thinkingIndicator() const { return indicator_; }
  // The row of a comment, or null.
  QWidget* rowFor(const QString& commentId) const;

  QMargins shadowMargins() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeHeader();
  QWidget* makeConversation();
  QWidget* makeControlColumn();
  QWidget* makeKeyHints();
  void refresh();
  ThreadConversation::RowContext rowContext();
  QWidget* makeFramedRow(const ThreadConversation::RowContext& context, const PassageThreadComment& comment);
  // Rows for the comments past those shown, which are the list's first ones.
  void appendRows(const QList<PassageThreadComment>& comments);
  void rebuildRows(const QList<PassageThreadComment>& comments);
  void placeRow(QWidget* row);
  void setSelected(bool selected);
  void stepScroll(int step);
  void scrollTo(const QString& anchor, bool alignBottom, int durationMs);
  // The key the selected card takes, or none.
  static std::optional<CardKey> cardKey(const QKeyEvent& key);
  void runCardKey(CardKey key);

  QPointer<AppState> state_;
  QPointer<PassageThreadStore> store_;
  const PassageThread thread_;
  const Presentation presentation_;
  const std::function<void()> onCollapse_;

  QList<PassageThreadComment> comments_;
  // The store's count of this thread's comments when they were last shown.
  std::optional<quint64> shownVersion_;
  bool thinking_ = false;
  bool selected_ = false;
  bool shownOnce_ = false;
  int lastScrollSignal_ = 0;
  int scrollAnchorIndex_ = 0;
  // What the conversation was last asked to bring into view, and how, while the reader leaves it.
  struct ScrollAim {
    QPointer<QWidget> target;
    bool alignBottom = false;
  };
  std::optional<ScrollAim> scrollAim_;
  double scrollProgress_ = 0;
  int aimedValue() const;
  void aimScroll();
  std::optional<int> scrollTarget_;
  std::optional<QString> scrollTargetAnchor_;

  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QWidget* topMarker_ = nullptr;
  QWidget* bottomMarker_ = nullptr;
  QWidget* empty_ = nullptr;
  ThreadThinkingIndicator* indicator_ = nullptr;
  QHash<QString, QWidget*> rows_;  // each comment's row, in the frame the layout holds
  static constexpr int rowsPerGroup = 32;
  QList<QWidget*> rowGroups_;
  ThreadComposerView* composer_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* clearAction_ = nullptr;
  QWidget* controls_ = nullptr;
  TarnwickPlainButton* clearRow_ = nullptr;
  QWidget* keyHints_ = nullptr;
  ProgressTransition* scrollMotion_ = nullptr;
  int scrollFrom_ = 0;
};
