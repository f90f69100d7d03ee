/*
 * Builds ready-made rows and notes as small widget trees. Each function makes a container under
 * the given parent and lays out its tile, glyph and labels as the container's children, so
 * deleting the container frees them all. The texts are fixed when the row is built. The switch in
 * iconToggleRow is the one part tied to a setting, through the binding handed to it.
 */
#include "settings_ui/views/SettingsRows.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "settings_ui/views/SettingsPaint.h"
#include "settings_ui/views/SettingsSymbolTile.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The faint accent ground of a note.
class SettingsNoteGround : public QWidget {
 public:
  explicit SettingsNoteGround(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("noteBox")); }

 protected:
  // Fills the whole widget, with a transparent border colour so no edge shows. Child widgets paint
  // after their parent, so the glyph and text lie on top.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    SettingsPaint::roundedTile(painter, QRectF(rect()), 9, SettingsPaint::accent(0.07), Qt::transparent);
  }
};
}  // namespace

QWidget* iconToggleRow(const QString& symbol, const QString& title, const QString& detail, SettingsBinding<bool> isOn,
                       QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("iconToggleRow"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 3, 0, 3);
  layout->setSpacing(12);
  layout->addWidget(new SettingsSymbolTile(symbol, 34, 8, 0.1, FontToken::make(15, QFont::Medium), row), 0,
                    Qt::AlignVCenter);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(4);
  texts->addWidget(makeToneLabel(title, FontToken::ui13Semibold(), Palette::ink(), "rowTitle", row));
  texts->addWidget(makeToneLabel(detail, FontToken::ui10(), Palette::mutedInk(), "rowDetail", row, true));
  // The texts take all the spare width, which holds the switch at the trailing edge whatever the
  // length of the title.
  layout->addLayout(texts, 1);
  // The binding is moved into the switch, so isOn must not be read after this line.
  layout->addWidget(new TarnwickSettingsSwitch(std::move(isOn), row), 0, Qt::AlignVCenter);
  return row;
}

QWidget* settingsNoteBox(const QString& symbol, const QString& text, QWidget* parent) {
  auto* box = new SettingsNoteGround(parent);
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(10);
  // The accent is the same colour in both halves of the pair. Top alignment keeps the symbol
  // beside the first line when the text wraps.
  layout->addWidget(new SymbolGlyph(symbol, FontToken::ui10(), DynamicColor{Palette::accent(), Palette::accent()}, box),
                    0, Qt::AlignTop);
  layout->addWidget(makeToneLabel(text, FontToken::ui10(), Palette::mutedInk(), "noteText", box, true), 1);
  return box;
}

QWidget* settingsTabHeading(const QString& title, const QString& line, QWidget* parent) {
  auto* heading = new QWidget(parent);
  heading->setObjectName(QStringLiteral("bodyHeading"));
  auto* column = new QVBoxLayout(heading);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(makeToneLabel(title, FontToken::serif18Semibold(), Palette::ink(), "bodyTitle", heading));
  column->addWidget(makeToneLabel(line, FontToken::ui12(), Palette::mutedInk(), "bodyLine", heading, true));
  return heading;
}

// Unlike settingsNoteBox it has no ground and no margins, so the layout it is put in decides how
// far it is inset.
QWidget* settingsSymbolNote(const QString& symbol, const QString& text, QWidget* parent) {
  auto* note = new QWidget(parent);
  note->setObjectName(QStringLiteral("symbolNote"));
  auto* row = new QHBoxLayout(note);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(5);
  row->addWidget(new SymbolGlyph(symbol, FontToken::ui10(), Palette::mutedInk(), note), 0, Qt::AlignTop);
  row->addWidget(makeToneLabel(text, FontToken::ui10(), Palette::mutedInk(), "noteText", note, true), 1);
  return note;
}
