#include "editing/views/DocumentEditorView.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/DividerLine.h"
#include "app/views/controls/PlainLabel.h"
#include "app/views/controls/SegmentedPicker.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "editing/NativeMarkdownEditorController.h"
#include "editing/views/CSVGridEditor.h"
#include "editing/views/CodeTextView.h"
#include "editing/views/MarkdownLivePreview.h"
#include "editing/views/NativeCodeEditor.h"
#include "editing/views/NativeMarkdownEditor.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

using Kind = DocumentEditingSession::Kind;
using Layout = DocumentEditingSession::MarkdownLayout;

namespace {
class EditorHeaderBar : public QWidget {
 public:
  explicit EditorHeaderBar(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::windowBackground().current()); }
};

QString kindTitle(Kind kind) {
  switch (kind) {
    case Kind::markdown: return QStringLiteral("EDITING");
    case Kind::csv: return QStringLiteral("CSV");
    case Kind::code: return QStringLiteral("CODE");
  }
  return {};
}

void setButtonEnabled(TarnwickPlainButton* button, bool enabled) {
  if (!button) return;
  button->setEnabled(enabled);
  // The plain button has no disabled look of its own.
  button->setForeground(enabled ? Palette::ink() : withOpacity(Palette::mutedInk(), 0.6));
}
}  // namespace

DocumentEditorView::DocumentEditorView(std::shared_ptr<DocumentEditingSession> session, DocumentEditorActions actions,
                                       QWidget* parent)
    : QWidget(parent),
      session_(std::move(session)),
      actions_(std::move(actions)),
      refreshCall_(this, [this] { refresh(); }) {
  setObjectName(QStringLiteral("documentEditorView"));
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  buildHeader();
  column->addWidget(header_);
  column->addWidget(new DividerLine(Qt::Horizontal, 1, this));
  editorArea_ = new QWidget(this);
  editorArea_->setObjectName(QStringLiteral("editorArea"));
  auto* area = new QVBoxLayout(editorArea_);
  area->setContentsMargins(0, 0, 0, 0);
  column->addWidget(editorArea_, 1);
  buildEditorArea();

  // The text takes the keyboard once the view is on screen (the grid takes it by itself).
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (NativeMarkdownEditor* editor = markdownEditor()) editor->textView()->setFocus(Qt::OtherFocusReason);
        if (codeEditor_) codeEditor_->textView()->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
  // A burst of changes (every key of the code editor reaches the session) comes to one redraw.
  connect(session_.get(), &DocumentEditingSession::changed, this, [this] { refreshCall_.schedule(); });
  connect(&NativeMarkdownEditorController::shared(), &NativeMarkdownEditorController::changed, this,
          [this] { refreshCall_.schedule(); });
  refresh();
}

DocumentEditorView::~DocumentEditorView() = default;

TarnwickPlainButton* DocumentEditorView::addButton(const QString& title, const std::function<void()>& action) {
  auto* button = new TarnwickPlainButton(title, header_);
  button->setObjectName(title);
  button->setFont(FontToken::ui11Semibold());
  button->setPadding(QMargins(8, 0, 8, 0));
  button->setFixedHeight(26);
  button->setForeground(Palette::ink());
  connect(button, &QAbstractButton::clicked, this, [action] {
    if (action) action();
  });
  header_->layout()->addWidget(button);
  buttons_.append(button);
  return button;
}

TarnwickPlainButton* DocumentEditorView::button(const QString& title) const {
  for (TarnwickPlainButton* button : buttons_) {
    if (button->text() == title) return button;
  }
  return nullptr;
}

void DocumentEditorView::buildHeader() {
  header_ = new EditorHeaderBar(this);
  header_->setObjectName(QStringLiteral("editorHeader"));
  header_->setFixedHeight(headerHeight);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  const Kind kind = session_->kind();
  kindBadge_ = makePlainLabel(kindTitle(kind), FontToken::ui10Semibold(),
                              DynamicColor{Palette::accent(), Palette::accent()}, "kindBadge", header_);
  row->addWidget(kindBadge_);
  unsavedBadge_ = makePlainLabel(QStringLiteral("UNSAVED"), FontToken::ui10Semibold(), Palette::mutedInk(),
                                 "unsavedBadge", header_);
  row->addWidget(unsavedBadge_);
  fileName_ = makePlainLabel(QFileInfo(session_->fileURL().path()).fileName(), FontToken::ui11(), Palette::mutedInk(),
                             "fileName", header_);
  row->addWidget(fileName_);
  if (kind == Kind::csv) {
    size_ = makePlainLabel(QString(), FontToken::mono10(), Palette::mutedInk(), "tableSize", header_);
    row->addWidget(size_);
  }
  row->addStretch(1);
  if (kind == Kind::csv) {
    addButton(QStringLiteral("Copy Sheet"), actions_.copySheet);
    addButton(QStringLiteral("Copy Selection"), actions_.copySelection);
    addButton(QStringLiteral("Copy Markdown"), actions_.copyMarkdown);
    addButton(QStringLiteral("+ Row Below"), actions_.addRowBelow);
    addButton(QStringLiteral("Delete Row"), actions_.deleteRow);
    addButton(QStringLiteral("+ Column"), actions_.addColumn);
  } else if (kind == Kind::markdown) {
    QStringList titles;
    for (const Layout layout : DocumentEditingSession::allMarkdownLayouts()) {
      titles << DocumentEditingSession::rawValue(layout);
    }
    layoutPicker_ = new SegmentedPicker(titles, header_);
    layoutPicker_->setObjectName(QStringLiteral("layoutPicker"));
    layoutPicker_->setAccessibleName(QStringLiteral("Layout"));
    layoutPicker_->setFixedWidth(layoutPickerWidth);
    connect(layoutPicker_, &SegmentedPicker::chosen, this,
            [this](int index) { session_->setMarkdownLayout(DocumentEditingSession::allMarkdownLayouts().at(index)); });
    row->addWidget(layoutPicker_);
  }
  addButton(QStringLiteral("Revert"), actions_.revert);
  addButton(QStringLiteral("Save"), actions_.save);
  if (kind == Kind::markdown) addButton(QStringLiteral("Done"), actions_.done);
}

void DocumentEditorView::buildEditorArea() {
  QLayout* area = editorArea_->layout();
  switch (session_->kind()) {
    case Kind::csv:
      csvEditor_ = new CSVGridEditor(session_, editorArea_);
      area->addWidget(csvEditor_);
      break;
    case Kind::code:
      codeEditor_ = new NativeCodeEditor(session_, editorArea_);
      area->addWidget(codeEditor_);
      break;
    case Kind::markdown:
      splitter_ = new QSplitter(Qt::Horizontal, editorArea_);
      splitter_->setObjectName(QStringLiteral("markdownSplit"));
      splitter_->setChildrenCollapsible(false);
      splitter_->setHandleWidth(1);
      // One editor for the session's whole stay, whatever the layout: its undo history and a
      // pending copy live on while the preview comes and goes.
      markdownEditor_ = new NativeMarkdownEditor(session_, splitter_);
      splitter_->addWidget(markdownEditor_);
      area->addWidget(splitter_);
      applyLayout(session_->markdownLayout());
      break;
  }
}

void DocumentEditorView::applyLayout(Layout layout) {
  if (appliedLayout_ == layout) return;
  appliedLayout_ = layout;
  const bool showsPreview = layout != Layout::source;
  if (showsPreview && !preview_) {
    const QString folder = QFileInfo(session_->fileURL().toLocalFile()).absolutePath();
    preview_ = new MarkdownLivePreview(QUrl::fromLocalFile(folder + QLatin1Char('/')), splitter_);
    if (actions_.followLink) connect(preview_, &MarkdownLivePreview::linkActivated, this, actions_.followLink);
    splitter_->addWidget(preview_);
    // The window's growth is shared alike by the two panes.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 1);
    preview_->setSource(session_->text());
    splitPlaced_ = false;
    placeSplit();
  } else if (!showsPreview && preview_) {
    // The preview leaves with its conversion: a result still to come is dropped.
    delete preview_;
    preview_ = nullptr;
  }
  markdownEditor_->setVisible(layout != Layout::preview);
  if (layout == Layout::preview && markdownEditor_->textView()->hasFocus()) preview_->setFocus();
}

void DocumentEditorView::placeSplit() {
  // The two panes start as halves once the split has a width; after that the user's drag holds.
  const int width = splitter_ && splitter_->isVisible() ? splitter_->width() : 0;
  if (splitPlaced_ || !preview_ || width <= 0) return;
  splitter_->setSizes({width / 2, width - width / 2});
  splitPlaced_ = true;
}

void DocumentEditorView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeSplit();
}

void DocumentEditorView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeSplit();
}

NativeMarkdownEditor* DocumentEditorView::markdownEditor() const {
  return markdownEditor_ && markdownEditor_->isVisibleTo(splitter_) ? markdownEditor_ : nullptr;
}

bool DocumentEditorView::showsUnsaved() const {
  if (session_->hasUnsavedChanges()) return true;
  const NativeMarkdownEditorCoordinator* coordinator = NativeMarkdownEditorController::shared().coordinator();
  return coordinator && coordinator->session() == session_ && coordinator->hasPendingLocalChanges();
}

void DocumentEditorView::refresh() {
  refreshCall_.cancel();
  QPalette page = palette();
  page.setColor(QPalette::Window, Palette::paper().current());
  setPalette(page);
  const bool unsaved = showsUnsaved();
  unsavedBadge_->setVisible(unsaved);
  setButtonEnabled(button(QStringLiteral("Revert")), unsaved);
  setButtonEnabled(button(QStringLiteral("Save")), unsaved);
  if (session_->kind() == Kind::csv) {
    size_->setText(QStringLiteral("%1 rows × %2 columns").arg(session_->rows().size()).arg(session_->columnCount()));
    const bool selected = session_->selectedRange().has_value();
    button(QStringLiteral("Copy Selection"))->setVisible(selected);
    setButtonEnabled(button(QStringLiteral("Delete Row")), selected);
  } else if (session_->kind() == Kind::markdown) {
    const Layout layout = session_->markdownLayout();
    layoutPicker_->setCurrentIndex(int(DocumentEditingSession::allMarkdownLayouts().indexOf(layout)));
    applyLayout(layout);
    if (preview_) preview_->setSource(session_->text());
  }
}

void DocumentEditorView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange) refresh();
}
