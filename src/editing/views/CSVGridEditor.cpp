/*
 * Ties a one-line value field and a grid to the same editing session. Typing goes from the field
 * through valueEdited() into the session; the session's changed signal leads to refresh(), which
 * fills the bar again from the session. Around that, the event filter follows the field's focus:
 * gaining it stores the cell and its row, losing it settles the edit as one undo step or none, and
 * Escape puts the stored row back.
 */
#include "editing/views/CSVGridEditor.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "editing/CSVSelectionSummary.h"
#include "editing/DocumentEditingSession.h"
#include "editing/views/NativeCSVGridCanvas.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The bar's panel colour at 42 % with a rule along its bottom edge.
class CSVValueBar : public QWidget {
 public:
  explicit CSVValueBar(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(Palette::surface().current(), 0.42));
    painter.fillRect(QRect(0, height() - 1, width(), 1), Palette::hairline().current());
  }
};

class CSVValueBarDivider : public QWidget {
 public:
  explicit CSVValueBarDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 18); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Palette::hairline().current()); }
};

// QLabel draws its text in the palette's WindowText colour; the rest of the palette is kept.
void setCSVLabelColour(QLabel& label, const QColor& colour) {
  QPalette colours = label.palette();
  colours.setColor(QPalette::WindowText, colour);
  label.setPalette(colours);
}
}  // namespace

CSVGridEditor::CSVGridEditor(std::shared_ptr<DocumentEditingSession> session, QWidget* parent)
    : QWidget(parent), session_(std::move(session)) {
  // Fills the background with the palette's Window colour, which refresh() sets to the paper
  // colour.
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  valueBar_ = new CSVValueBar(this);
  valueBar_->setFixedHeight(valueBarHeight);
  auto* row = new QHBoxLayout(valueBar_);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(10);
  address_ = new QLabel(valueBar_);
  address_->setObjectName(QStringLiteral("csvAddress"));
  address_->setFixedWidth(92);
  address_->setFont(FontToken::mono10Semibold());
  address_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  row->addWidget(address_);
  row->addWidget(new CSVValueBarDivider(valueBar_));
  value_ = new QLineEdit(valueBar_);
  value_->setObjectName(QStringLiteral("csvValue"));
  value_->setFrame(false);
  value_->setPlaceholderText(QStringLiteral("Select a cell"));
  value_->setFont(FontToken::mono12());
  // Focus changes and Escape are handled in eventFilter(), so a plain QLineEdit will do.
  value_->installEventFilter(this);
  row->addWidget(value_, 1);
  summary_ = new QLabel(valueBar_);
  summary_->setObjectName(QStringLiteral("csvSummary"));
  summary_->setFont(FontToken::ui10());
  summary_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row->addWidget(summary_);
  column->addWidget(valueBar_);

  grid_ = new NativeCSVGridCanvas(session_, this);
  column->addWidget(grid_, 1);

  connect(value_, &QLineEdit::textEdited, this, &CSVGridEditor::valueEdited);
  connect(session_.get(), &DocumentEditingSession::changed, this, &CSVGridEditor::refresh);
  // Fills the bar for the first time. It touches the labels and the field, so it must come after
  // they are created.
  refresh();
}

// The field is a child that ~QWidget() deletes, after session_ has been released. Taking the
// filter off first keeps the field's last events from calling back into this object.
CSVGridEditor::~CSVGridEditor() { value_->removeEventFilter(this); }

std::optional<QString> CSVGridEditor::activeCellText() const {
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  if (!selection) return std::nullopt;
  // The active cell is the selection's extent, the same cell that valueEdited() writes to.
  const CSVCellCoordinate active = selection->extent;
  const QList<QStringList>& rows = session_->rows();
  if (active.row < 0 || active.row >= rows.size()) return std::nullopt;
  const QStringList& cells = rows.at(active.row);
  // Rows may differ in length: column 4 of a row with two cells has no text, and the field shows
  // blank.
  if (active.column < 0 || active.column >= cells.size()) return std::nullopt;
  return cells.at(active.column);
}

void CSVGridEditor::refresh() {
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  QPalette page = palette();
  page.setColor(QPalette::Window, Palette::paper().current());
  setPalette(page);
  if (selection) {
    address_->setText(selection->referenceLabel());
    setCSVLabelColour(*address_, Palette::accent());
  } else {
    address_->setText(QStringLiteral("—"));
    setCSVLabelColour(*address_, Palette::mutedInk().current());
  }
  QPalette field = value_->palette();
  field.setColor(QPalette::Text, Palette::ink().current());
  // Lets the bar's own painted panel show through the field.
  field.setColor(QPalette::Base, Qt::transparent);
  value_->setPalette(field);
  value_->setEnabled(selection.has_value());
  // Only a different text is put in: setting it again would move the cursor of a user typing.
  const QString shown = activeCellText().value_or(QString());
  // setText() does not emit textEdited, so filling the field never comes back through
  // valueEdited() as an edit.
  if (value_->text() != shown) value_->setText(shown);
  setCSVLabelColour(*summary_, Palette::mutedInk().current());
  summary_->setText(CSVSelectionSummary::text(*session_, locale()));
}

void CSVGridEditor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new appearance comes with a new application palette; the bar's colours follow it.
  if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ApplicationPaletteChange) refresh();
}

// Runs only for changes the user makes in the field. The text goes to the selection's extent as it
// is now, read afresh from the session.
void CSVGridEditor::valueEdited(const QString& text) {
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  if (!selection) return;
  // While the field has the focus the cell follows each keystroke; the undo step comes when the
  // field is left.
  session_->setCell(selection->extent.row, selection->extent.column, text, !value_->hasFocus());
}

bool CSVGridEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched != value_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn: valueFocusGained(); break;
    case QEvent::FocusOut:
      // A popup (the field's context menu) takes the focus only for a moment.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) valueFocusLost();
      break;
    case QEvent::ShortcutOverride:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Accepting the override makes Qt deliver Escape to the field as a key press, handled
        // below, and not to a shortcut of the window.
        event->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        valueEscape();
        // Escape stops here. Focus events break out of the switch instead, so the field still
        // handles them itself.
        return true;
      }
      break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

void CSVGridEditor::valueFocusGained() {
  const std::optional<CSVCellRange>& selection = session_->selectedRange();
  // Without a cell to edit, nothing from an earlier visit may remain to be restored.
  if (!selection) return forgetOriginal();
  originalCell_ = selection->extent;
  originalValue_ = activeCellText().value_or(QString());
  const QList<QStringList>& rows = session_->rows();
  const qint64 row = selection->extent.row;
  // The whole row is copied, since restoreRow() and recordRowEditUndo() both work on rows, not on
  // single cells.
  originalRow_ = row >= 0 && row < rows.size() ? std::optional<QStringList>(rows.at(row)) : std::nullopt;
}

void CSVGridEditor::valueFocusLost() {
  // Without a stored original, as after Escape, there is nothing to settle.
  if (originalCell_ && originalValue_ && originalRow_) {
    const CSVCellCoordinate cell = *originalCell_;
    // Say a row has two cells and the user types "x" into column 4, then deletes it. The text is
    // blank again, as it was, so the stored row of two cells goes back in.
    if (DocumentEditingSession::canonicallyEqual(session_->cell(cell.row, cell.column), *originalValue_)) {
      // Changed and changed back: no undo step, and the row as long as it was.
      session_->restoreRow(cell.row, *originalRow_);
    } else {
      // The session holds the new text already from the live edits; this hands it the row as it
      // was before them.
      session_->recordRowEditUndo(cell.row, *originalRow_);
    }
  }
  forgetOriginal();
}

void CSVGridEditor::valueEscape() {
  if (originalCell_ && originalValue_ && originalRow_) session_->restoreRow(originalCell_->row, *originalRow_);
  // Must come before clearFocus(), whose focus-out event runs valueFocusLost() at once: with the
  // originals gone, that call settles nothing a second time.
  forgetOriginal();
  value_->clearFocus();
  // Asks through the session for the focus to go to the grid, so the editor need not call the grid
  // itself.
  emit session_->focusGridRequested();
}

void CSVGridEditor::forgetOriginal() {
  originalCell_.reset();
  originalValue_.reset();
  originalRow_.reset();
}
