#pragma once

#include "base/NextTurn.h"
#include "editing/DocumentEditingSession.h"

#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CSVGridEditor;
class MarkdownLivePreview;
class NativeCodeEditor;
class NativeMarkdownEditor;
class QLabel;
class QSplitter;
class SegmentedPicker;
class TarnwickPlainButton;

// The application-state actions the editor view's buttons run.
struct DocumentEditorActions {
  std::function<void()> save;
  std::function<void()> revert;
  std::function<void()> done;
  std::function<void()> copySheet;
  std::function<void()> copySelection;
  std::function<void()> copyMarkdown;
  std::function<void()> addRowBelow;
  std::function<void()> deleteRow;
  std::function<void()> addColumn;
  // A link clicked in the Markdown preview: its address as written, its base, a new tab asked for.
  std::function<void(const QString& href, const QUrl& base, bool newTab)> followLink;
};

// The editing surface of an open session: a 44-high header (the kind's badge, "UNSAVED", the file
// name, the table's size, the kind's controls, Revert, Save and, for Markdown, Done), a divider,
// and the editor of the session's kind below: for Markdown the source editor, the live preview or
// both side by side as the layout picker says; the grid for CSV; the code editor for code. The
// header is worked out from the session (and a Markdown editor's copy still to come, which counts
// as unsaved) whenever either changes; the buttons run the application state's actions. Save has
// no shortcut of its own: the menu's Save (Ctrl+S) runs the same action.
class DocumentEditorView : public QWidget {
  Q_OBJECT
 public:
  static constexpr int headerHeight = 44;
  static constexpr int layoutPickerWidth = 210;

  DocumentEditorView(std::shared_ptr<DocumentEditingSession> session, DocumentEditorActions actions,
                     QWidget* parent = nullptr);
  ~DocumentEditorView() override;

  DocumentEditingSession& session() const { return *session_; }

  QLabel* kindBadge() const { return kindBadge_; }
  QLabel* unsavedBadge() const { return unsavedBadge_; }
  QLabel* fileNameLabel() const { return fileName_; }
  // The table's size; null for other kinds.
  QLabel* sizeLabel() const { return size_; }
  // A header button by its title ("Save", "Copy Selection", ...); null when the kind has none.
  TarnwickPlainButton* button(const QString& title) const;
  SegmentedPicker* layoutPicker() const { return layoutPicker_; }

  // The editors shown now; null when the kind or the layout shows none.
  NativeMarkdownEditor* markdownEditor() const;
  MarkdownLivePreview* preview() const { return preview_; }
  QSplitter* splitter() const { return splitter_; }
  CSVGridEditor* csvEditor() const { return csvEditor_; }
  NativeCodeEditor* codeEditor() const { return codeEditor_; }

  // Whether the header counts the session as unsaved: its own changes or a pending copy.
  bool showsUnsaved() const;

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void buildHeader();
  void buildEditorArea();
  TarnwickPlainButton* addButton(const QString& title, const std::function<void()>& action);
  void refresh();
  void applyLayout(DocumentEditingSession::MarkdownLayout layout);
  void placeSplit();

  std::shared_ptr<DocumentEditingSession> session_;
  DocumentEditorActions actions_;
  QWidget* header_ = nullptr;
  QLabel* kindBadge_ = nullptr;
  QLabel* unsavedBadge_ = nullptr;
  QLabel* fileName_ = nullptr;
  QLabel* size_ = nullptr;
  SegmentedPicker* layoutPicker_ = nullptr;
  QList<TarnwickPlainButton*> buttons_;
  QWidget* editorArea_ = nullptr;
  QSplitter* splitter_ = nullptr;
  NativeMarkdownEditor* markdownEditor_ = nullptr;
  MarkdownLivePreview* preview_ = nullptr;
  CSVGridEditor* csvEditor_ = nullptr;
  NativeCodeEditor* codeEditor_ = nullptr;
  std::optional<DocumentEditingSession::MarkdownLayout> appliedLayout_;
  NextTurnCall refreshCall_;
  bool splitPlaced_ = false;
};
