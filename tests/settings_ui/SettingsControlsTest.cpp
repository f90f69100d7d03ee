#include "app/style/Palette.h"
#include "app/views/controls/SymbolGlyph.h"
#include "app/views/controls/ToneLabel.h"
#include "persistence/SettingsStore.h"
#include "settings_ui/views/SettingsAccessible.h"
#include "settings_ui/views/SettingsChoicePicker.h"
#include "settings_ui/views/SettingsSection.h"
#include "settings_ui/views/SettingsSymbolTile.h"
#include "settings_ui/views/TarnwickSettingsSwitch.h"
#include "support/ManualAnimationDriver.h"
#include "support/ScopedEnvironment.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {
using Presentation = TarnwickSettingsChoicePicker::Presentation;

SettingsBinding<QString> questionTypeBinding(SettingsStore& store) {
  return bindSetting<QString>(store, &SettingsStore::quizQuestionType, &SettingsStore::setQuizQuestionType);
}

SettingsBinding<bool> orpBinding(SettingsStore& store) {
  return bindSetting<bool>(store, &SettingsStore::orpAutoModeEnabled, &SettingsStore::setOrpAutoModeEnabled);
}

const QList<SettingsChoice> questionTypes = {
    {"mixed", "Mixed", "Every kind of question.", "sparkles"},
    {"cloze", "Cloze", std::nullopt, std::nullopt},
    {"fact", "Fact", "Facts stated on the page.", std::nullopt},
};

// The leftmost column inside a grabbed tile's outline where something was drawn in `ink`.
int leftmostInk(QWidget& widget, const QColor& ink) {
  const QImage image = widget.grab().toImage();
  for (int x = 3; x < image.width() - 3; ++x) {
    for (int y = 3; y < image.height() - 3; ++y) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - ink.red()) < 30 && std::abs(pixel.green() - ink.green()) < 30 &&
          std::abs(pixel.blue() - ink.blue()) < 30)
        return x;
    }
  }
  return -1;
}

class SettingsControlsTest : public ::testing::Test {
 protected:
  void SetUp() override { environment.set("TARNWICK_REDUCE_MOTION", "0"); }
  void TearDown() override { Palette::setAppearance(Appearance::dark); }

  ScopedEnvironment environment;
  SettingsStore store;
};
}  // namespace

TEST_F(SettingsControlsTest, APickerMarksOnlyTheExactIdAndAClickWritesTheTilesId) {
  store.setQuizQuestionType(" Cloze ");
  TarnwickSettingsChoicePicker picker(questionTypeBinding(store), questionTypes, Presentation::cards);
  picker.resize(600, 80);
  picker.show();
  ASSERT_EQ(picker.tiles().size(), 3);
  for (TarnwickSettingsChoiceTile* tile : picker.tiles()) {
    EXPECT_FALSE(tile->isSelected()) << tile->choice().id.toStdString() << ": no correction of the stored text";
    EXPECT_EQ(tile->markSymbol(), "circle");
    EXPECT_EQ(SettingsAccessible::value(tile), "Not selected");
  }
  EXPECT_EQ(picker.tiles()[0]->width(), picker.tiles()[2]->width()) << "equal shares, whatever the texts";

  QTest::mouseClick(picker.tiles()[2], Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(store.quizQuestionType(), "fact") << "the padding counts as the tile";
  EXPECT_TRUE(picker.tiles()[2]->isSelected());
  EXPECT_EQ(picker.tiles()[2]->markSymbol(), "checkmark.circle.fill");
  EXPECT_EQ(SettingsAccessible::value(picker.tiles()[2]), "Selected");

  // A change made elsewhere (a reload) shows at once.
  store.setQuizQuestionType("mixed");
  EXPECT_TRUE(picker.tiles()[0]->isSelected());
  EXPECT_FALSE(picker.tiles()[2]->isSelected());
  EXPECT_EQ(picker.tiles()[0]->fillColor(), withOpacity(Palette::accent(), 0.13));
}

TEST_F(SettingsControlsTest, ASelectionEasesOverItsTimeAndAtOnceUnderReduceMotion) {
  ManualAnimationDriver animations;
  TarnwickSettingsChoicePicker picker(questionTypeBinding(store), questionTypes, Presentation::compact);
  picker.resize(600, 40);
  picker.show();
  TarnwickSettingsChoiceTile* cloze = picker.tiles()[1];
  const QColor unselected = cloze->fillColor();
  const QColor selected = withOpacity(Palette::accent(), 0.13);
  cloze->click();
  EXPECT_EQ(store.quizQuestionType(), "cloze") << "written at once";
  animations.advance(75);
  EXPECT_NE(cloze->fillColor(), unselected);
  EXPECT_NE(cloze->fillColor(), selected) << "half way";
  animations.advance(100);
  EXPECT_EQ(cloze->fillColor(), selected);

  environment.set("TARNWICK_REDUCE_MOTION", "1");
  picker.tiles()[0]->click();
  EXPECT_EQ(picker.tiles()[0]->fillColor(), selected);
  EXPECT_EQ(cloze->fillColor(), unselected);
}

TEST_F(SettingsControlsTest, TilesKeepOneLineTheirHeightsAndTheirTitleWhereTheIconWouldBe) {
  const QString longText = QStringLiteral("A title long enough never to fit in a narrow tile of a picker");
  TarnwickSettingsChoicePicker compact(questionTypeBinding(store),
                                       {{"a", longText, std::nullopt, "folder"}, {"b", "Short", std::nullopt, {}}},
                                       Presentation::compact);
  compact.resize(260, 60);
  compact.show();
  TarnwickSettingsChoiceTile* cut = compact.tiles()[0];
  EXPECT_EQ(cut->height(), TarnwickSettingsChoiceTile::compactHeight);
  EXPECT_TRUE(cut->shownTitle().endsWith(QStringLiteral("…"))) << cut->shownTitle().toStdString();
  EXPECT_EQ(compact.tiles()[1]->shownTitle(), "Short");
  EXPECT_FALSE(compact.tiles()[1]->shownDetail()) << "no detail line in the compact row";

  TarnwickSettingsChoicePicker cards(questionTypeBinding(store),
                                     {{"a", "Plain", std::nullopt, std::nullopt},
                                      {"b", "Plain", longText, std::nullopt},
                                      {"c", "Plain", {}, "folder"}},
                                     Presentation::cards);
  cards.resize(420, 90);
  cards.show();
  EXPECT_EQ(cards.tiles()[0]->height(), TarnwickSettingsChoiceTile::cardMinimumHeight) << "no detail, still 48";
  EXPECT_FALSE(cards.tiles()[0]->shownDetail());
  ASSERT_TRUE(cards.tiles()[1]->shownDetail());
  EXPECT_TRUE(cards.tiles()[1]->shownDetail()->endsWith(QStringLiteral("…")));
  EXPECT_GT(cards.tiles()[1]->height(), TarnwickSettingsChoiceTile::cardMinimumHeight);

  // Without a symbol the title starts at the padding; with one the symbol does and the title follows.
  const QColor ink = Palette::mutedInk().current();
  const int plain = leftmostInk(*cards.tiles()[0], ink);
  const int withIcon = leftmostInk(*cards.tiles()[2], ink);
  EXPECT_GE(plain, 11);
  EXPECT_LE(plain, 13);
  EXPECT_GE(withIcon, 11);
  EXPECT_LE(withIcon, 13);
  const QImage titled = cards.tiles()[0]->grab().toImage();
  const QImage iconed = cards.tiles()[2]->grab().toImage();
  EXPECT_NE(titled, iconed) << "the symbol moves the title along";
}

TEST_F(SettingsControlsTest, TheSwitchFlipsFromAnyPointOfItsCapsuleAndHasNoTextOfItsOwn) {
  TarnwickSettingsSwitch toggle(orpBinding(store));
  toggle.show();
  EXPECT_EQ(toggle.size(), QSize(38, 22));
  EXPECT_TRUE(toggle.text().isEmpty());
  EXPECT_TRUE(toggle.findChildren<QLabel*>().isEmpty());
  EXPECT_EQ(SettingsAccessible::value(&toggle), "Off");
  EXPECT_EQ(toggle.knobRect(), QRectF(3, 3, 16, 16));
  environment.set("TARNWICK_REDUCE_MOTION", "1");
  bool expected = false;
  for (const QPoint at : {QPoint(1, 1), QPoint(19, 11), QPoint(37, 21), QPoint(30, 2)}) {
    QTest::mouseClick(&toggle, Qt::LeftButton, {}, at);
    expected = !expected;
    EXPECT_EQ(store.orpAutoModeEnabled(), expected) << at.x() << "," << at.y();
  }
  EXPECT_FALSE(store.orpAutoModeEnabled());
  QTest::mouseClick(&toggle, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(SettingsAccessible::value(&toggle), "On");
  EXPECT_EQ(toggle.knobRect(), QRectF(19, 3, 16, 16)) << "at the trailing end, at once under reduce motion";
  EXPECT_EQ(toggle.trackColor(), withOpacity(Palette::accent(), 0.88));
}

TEST_F(SettingsControlsTest, TheKnobSpringsAcrossOnAClickAndJumpsForAChangeMadeElsewhere) {
  ManualAnimationDriver animations;
  TarnwickSettingsSwitch toggle(orpBinding(store));
  toggle.show();
  toggle.click();
  EXPECT_TRUE(store.orpAutoModeEnabled());
  EXPECT_EQ(toggle.knobPosition(), 0) << "the move has only begun";
  animations.advance(80);
  EXPECT_GT(toggle.knobPosition(), 0.1);
  EXPECT_LT(toggle.knobPosition(), 0.95);
  animations.advance(TarnwickSettingsSwitch::knobMotion().totalMs());
  EXPECT_EQ(toggle.knobPosition(), 1);

  store.setOrpAutoModeEnabled(false);
  EXPECT_EQ(toggle.knobPosition(), 0) << "a reload shows at once";
  EXPECT_EQ(SettingsAccessible::value(&toggle), "Off");
}

TEST_F(SettingsControlsTest, ColoursFollowTheAppearanceAndTheSelectionStays) {
  store.setQuizQuestionType("cloze");
  TarnwickSettingsChoicePicker picker(questionTypeBinding(store), questionTypes, Presentation::cards);
  TarnwickSettingsSwitch toggle(orpBinding(store));
  const struct {
    Appearance appearance;
    const char* well;
    const char* border;
    const char* page;
    const char* primary;
    const char* secondary;
  } cases[] = {
      {Appearance::dark, "#1a1812", "#2a2620", "#0f0e0a", "#c8b89a", "#665e52"},
      {Appearance::light, "#ece7db", "#d7cfbf", "#f7f5ef", "#2f2a21", "#736b5d"},
  };
  for (const auto& c : cases) {
    Palette::setAppearance(c.appearance);
    const std::string name = c.well;
    TarnwickSettingsChoiceTile* unselected = picker.tiles()[0];
    TarnwickSettingsChoiceTile* selected = picker.tiles()[1];
    EXPECT_EQ(unselected->fillColor(), withOpacity(colorFromHex(c.well), 0.34)) << name;
    EXPECT_EQ(unselected->outlineColor(), withOpacity(colorFromHex(c.border), 0.34)) << name;
    EXPECT_EQ(unselected->foregroundColor(), colorFromHex(c.secondary)) << name;
    EXPECT_EQ(selected->foregroundColor(), colorFromHex(c.primary)) << name;
    EXPECT_TRUE(selected->isSelected()) << name;
    EXPECT_EQ(TarnwickSettingsChoicePicker::backgroundColor(), withOpacity(colorFromHex(c.page), 0.48)) << name;
    EXPECT_EQ(toggle.trackColor(), withOpacity(colorFromHex(c.page), 0.82)) << name;
    EXPECT_EQ(toggle.outlineColor(), withOpacity(colorFromHex(c.border), 0.92)) << name;
    EXPECT_EQ(toggle.knobColor(), colorFromHex(c.secondary)) << name;
  }
}

TEST(SettingsSectionTest, HeadersCapitaliseEachWordAndIconsComeFromTheLiteralTitle) {
  const struct {
    const char* title;
    const char* shown;
    const char* icon;
  } cases[] = {
      {"QUESTIONS", "Questions", "questionmark.bubble"},
      {"OpenAI", "Openai", "slider.horizontal.3"},
      {"ElevenLabs", "Elevenlabs", "cloud"},
      {"X-RAY", "X-Ray", "viewfinder"},
      {"SOURCES", "Sources", "doc.text.magnifyingglass"},
      {"Narration Provider", "Narration Provider", "arrow.triangle.branch"},
      {"Model Provider", "Model Provider", "arrow.triangle.branch"},
      {"Live Sessions Folder", "Live Sessions Folder", "folder"},
      {"Live Session Audio", "Live Session Audio", "waveform"},
      {"On-Device (Apple Foundation Model)", "On-Device (Apple Foundation Model)", "cpu"},
      {"Supertonic-3", "Supertonic-3", "cpu"},
      {"ORP Display", "Orp Display", "slider.horizontal.3"},
      {"On-device transcription", "On-Device Transcription", "slider.horizontal.3"},
      {"Keyboard shortcuts", "Keyboard Shortcuts", "keyboard"},
      {"Reading", "Reading", "book"},
      {"", "", "slider.horizontal.3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sectionTitleText(QString::fromUtf8(c.title)), QString::fromUtf8(c.shown)) << c.title;
    EXPECT_EQ(sectionIcon(QString::fromUtf8(c.title)), QString::fromUtf8(c.icon)) << c.title;
  }
}

TEST(SettingsSectionTest, ACardShowsItsHeaderDividerAndContentAndAnEmptyTitleKeepsTheRowHeight) {
  auto* content = new QLabel(QStringLiteral("content"));
  SettingsSectionCard* card = settingsSection(QStringLiteral("QUESTIONS"), content);
  card->resize(500, card->sizeHint().height());
  card->show();
  EXPECT_EQ(card->findChild<ToneLabel*>("sectionTitle")->text(), "Questions");
  auto* icon = card->findChild<SettingsSymbolTile*>("sectionIcon");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->symbol(), "questionmark.bubble");
  EXPECT_EQ(icon->size(), QSize(20, 20));
  EXPECT_EQ(content->parentWidget(), card);
  EXPECT_EQ(content->x(), 15);
  EXPECT_EQ(content->width(), 500 - 30) << "the content spans the card, less its padding";
  const QWidget* divider = card->findChild<QWidget*>("divider");
  ASSERT_TRUE(divider);
  EXPECT_EQ(divider->x(), SettingsSectionCard::dividerInset);
  EXPECT_EQ(divider->x() + divider->width(), 500);

  SettingsSectionCard* untitled = settingsSection(QString());
  EXPECT_EQ(untitled->header()->sizeHint().height(), card->header()->sizeHint().height());
  EXPECT_EQ(untitled->findChild<SettingsSymbolTile*>("sectionIcon")->symbol(), "slider.horizontal.3");
  delete card;
  delete untitled;
}
