/*
 * Tests the two status toasts, one for hotkeys and one for finished actions, which share the base
 * StatusToastView. Each is built from a StatusEvent, whose level, icon, message, headline and
 * detail decide the symbol, the colour, the line of text and whether a File Manager button
 * appears. Text is fitted to the widget's width, so tests must resize and show a toast before
 * reading shownMessage(). The last test checks which toast lets clicks through to the widget
 * beneath.
 */
#include "app/style/Palette.h"
#include "app/views/controls/TarnwickPlainButton.h"
#include "shell/views/HotkeyToastView.h"
#include "shell/views/StatusActionToastView.h"
#include "support/FakeFileManager.h"
#include "support/Waiting.h"

#include <QDir>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Builds an event with a new id each time. The headline is not a parameter, so a test that needs
// one sets it on the result.
StatusEvent event(const QString& message, StatusLevel level = StatusLevel::info,
                  std::optional<QString> icon = std::nullopt, std::optional<QString> detail = std::nullopt) {
  StatusEvent made;
  made.id = QUuid::createUuid();
  made.message = message;
  made.level = level;
  made.icon = std::move(icon);
  made.detail = std::move(detail);
  return made;
}
}  // namespace

// An icon given by the event replaces the level's symbol but not its colour: an error with
// "doc.on.doc" is still red, and a warning uses the accent colour like an info.
TEST(ToastsTest, HotkeyToastSymbolAndColourFollowTheLevel) {
  const QColor red = Palette::systemRed().current();
  const QColor accent = Palette::accent();
  const struct {
    StatusLevel level;
    std::optional<QString> icon;
    const char* symbol;
    QColor color;
  } cases[] = {
      {StatusLevel::info, std::nullopt, "keyboard", accent},
      {StatusLevel::warning, std::nullopt, "exclamationmark.circle.fill", accent},
      {StatusLevel::error, std::nullopt, "exclamationmark.triangle.fill", red},
      {StatusLevel::info, QStringLiteral("speaker.wave.2"), "speaker.wave.2", accent},
      {StatusLevel::error, QStringLiteral("doc.on.doc"), "doc.on.doc", red},  // its own symbol, still red
  };
  for (const auto& c : cases) {
    HotkeyToastView toast(event(QStringLiteral("Done"), c.level, c.icon));
    EXPECT_EQ(toast.symbol(), c.symbol);
    EXPECT_EQ(toast.symbolColor(), c.color) << c.symbol;
  }
  // Both the error level and the icon are set to show that this toast ignores them.
  StatusActionToastView action(event(QStringLiteral("Saved"), StatusLevel::error, QStringLiteral("keyboard")));
  EXPECT_EQ(action.symbol(), "doc.on.clipboard") << "the action toast always shows the clipboard";
  EXPECT_EQ(action.symbolColor(), accent);
}

TEST(ToastsTest, LongMessagesStayOnOneLineShortenedInTheMiddle) {
  // The 200 letters in the middle make the text far wider than either toast, so it has to be cut,
  // while the words at both ends must survive.
  const QString message = QStringLiteral("Exported the chapter on thermodynamics ") + QString(200, u'x') +
                          QStringLiteral(" to the notes folder");
  HotkeyToastView hotkey(event(message));
  StatusActionToastView action(event(message, StatusLevel::info, std::nullopt, QStringLiteral("/tmp/notes.md")));
  for (StatusToastView* toast : {static_cast<StatusToastView*>(&hotkey), static_cast<StatusToastView*>(&action)}) {
    toast->resize(toast->sizeHint());
    toast->show();
    const QString shown = toast->shownMessage();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Exported the"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("notes folder"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(u'…'));
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_EQ(toast->height(), toast->sizeHint().height()) << "one line high";
  }
  // The two kinds have their own limits, 32 by 420 and 34 by 560. These are sizes of the pill
  // alone; the widget is larger by its outer padding.
  EXPECT_EQ(hotkey.pillRect().height(), 32);
  EXPECT_EQ(hotkey.pillRect().width(), 420) << "at most 420 wide";
  EXPECT_EQ(action.pillRect().height(), 34);
  EXPECT_EQ(action.pillRect().width(), 560);
}

// At its own size hint a toast must have room for all of its text. A hint even slightly too narrow
// would put an ellipsis into messages as short as "Wi".
TEST(ToastsTest, AMessageThatFitsIsShownWhole) {
  for (const char* message : {"Export failed: the folder is read-only", "Page 12 of 240", "Wi"}) {
    HotkeyToastView toast(event(QLatin1String(message), StatusLevel::error));
    toast.resize(toast.sizeHint());
    toast.show();
    EXPECT_EQ(toast.shownMessage(), message);
  }
}

// A failure too long for the line shows its headline there, whole; where the whole sentence fits
// (a wide window), the sentence itself.
TEST(ToastsTest, ASentenceTooLongForItsLineGivesItsHeadline) {
  const QString sentence = QStringLiteral(
      "The study database was damaged, so a new one was started without its threads and history; the old one is "
      "now ~/.local/share/Tarnwick/tarnwick.sqlite.damaged-20261228-101010");
  StatusEvent failure = event(sentence, StatusLevel::error);
  // The headline is the shorter text that stands in when the sentence does not fit, so this
  // failure is never cut in the middle as the messages above are.
  failure.headline = QStringLiteral("Damaged database set aside; the new one is empty");
  const struct {
    int width;
    QString shown;
  } cases[] = {{HotkeyToastView::failureMaximumWidth, *failure.headline}, {420, *failure.headline}, {2000, sentence}};
  for (const auto& c : cases) {
    HotkeyToastView toast(failure);
    // Lifts the toast's own width limit; with it in place, resize() would be held below 2000 and
    // the row that expects the whole sentence could not be reached.
    toast.setMaximumWidth(QWIDGETSIZE_MAX);
    // The widths in the table are those of the pill, so the padding on its left and right is added
    // to get the widget's width.
    toast.resize(c.width + 2 * StatusToastView::outerPadding, toast.sizeHint().height());
    toast.show();
    EXPECT_EQ(toast.shownMessage(), c.shown) << c.width;
  }
  // Given the room it is placed in, the toast is as wide as the headline it shows there.
  HotkeyToastView toast(failure);
  // The sentence does not fit in 700, so the size is taken from the headline and comes out
  // narrower than the room offered. Resized to it, the toast must still show that headline whole.
  const QSize placed = toast.sizeWithin(700);
  EXPECT_LT(placed.width(), 700);
  toast.resize(placed);
  toast.show();
  EXPECT_EQ(toast.shownMessage(), *failure.headline);
}

TEST(ToastsTest, FileManagerButtonOnlyForAVisibleDetailAndRevealsItUntrimmed) {
  const struct {
    std::optional<QString> detail;
    bool button;
  } cases[] = {
      {std::nullopt, false},
      {QString(), false},
      {QStringLiteral("  \n "), false},
      {QStringLiteral("/tmp/out/page 2.md  "), true},
  };
  // A missing, an empty and an all-blank detail count as no file. The test for blankness must not
  // trim the path itself, as the checks below show.
  for (const auto& c : cases) {
    StatusActionToastView toast(event(QStringLiteral("Exported"), StatusLevel::info, std::nullopt, c.detail));
    EXPECT_EQ(toast.revealButton() != nullptr, c.button) << c.detail.value_or("none").toStdString();
  }

  StatusActionToastView toast(
      event(QStringLiteral("Exported"), StatusLevel::info, std::nullopt, QStringLiteral("/tmp/out/page 2.md  ")));
  TarnwickPlainButton* button = toast.revealButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), "File Manager");
  EXPECT_EQ(button->symbol(), "folder");
  EXPECT_EQ(button->toolTip(), "/tmp/out/page 2.md  ") << "the spaces stay";
  // Has to exist before the click, because it records the request that the button sends to the
  // file manager.
  FakeFileManager desktop;
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(desktop.shown.size(), 1);
  // The request carries the file as a URL; turned back into a path it still has both trailing
  // spaces, which are part of the file's name.
  EXPECT_EQ(QUrl(desktop.shown[0][0]).toLocalFile(), "/tmp/out/page 2.md  ");

  // A new event for the same toast replaces the button.
  toast.setEvent(event(QStringLiteral("Copied"), StatusLevel::info, std::nullopt, std::nullopt));
  // The event without a detail must remove the button, so the pointer fetched above is not used
  // after this change.
  EXPECT_EQ(toast.revealButton(), nullptr);
}

TEST(ToastsTest, OnlyTheActionToastTakesThePointer) {
  const struct {
    bool hotkey;
    int clicksBelow;
  } cases[] = {{true, 1}, {false, 0}};
  for (const auto& c : cases) {
    QWidget window;
    window.resize(700, 200);
    // Fills the whole window and is made before the toast, so the toast lies on top of it as the
    // later sibling. Its click count tells whether a press went through.
    TarnwickPlainButton below(QStringLiteral("Underneath"), &window);
    below.setGeometry(0, 0, 700, 200);
    // Declared after window, so the toast is destroyed first and takes itself off the window's
    // list of children; the window then does not delete it a second time.
    std::unique_ptr<StatusToastView> toast;
    if (c.hotkey) {
      toast = std::make_unique<HotkeyToastView>(event(QStringLiteral("Page 4")), &window);
    } else {
      toast = std::make_unique<StatusActionToastView>(event(QStringLiteral("Saved")), &window);
    }
    toast->setGeometry(QRect(QPoint(20, 20), toast->sizeHint()));
    window.show();
    // The click below goes to the native window, which has to be on screen before it can route
    // events; the wait is bounded and a timeout ends the test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, hangBoundMs));
    int clicks = 0;
    QObject::connect(&below, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // On the message, a child of the toast; through the window, which routes it to what lies there.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      toast->geometry().topLeft() + toast->pillRect().center());
    EXPECT_EQ(clicks, c.clicksBelow) << (c.hotkey ? "hotkey" : "action");
  }
}
