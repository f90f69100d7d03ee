#include "commands/views/TextInputFocus.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

namespace TextInputWebPageTesting {
namespace {
// Runs a script in the page and waits for its answer.
QVariant runInPage(QWebEngineView& view, const QString& script) {
  std::optional<QVariant> answer;
  view.page()->runJavaScript(script, [&answer](const QVariant& value) { answer = value; });
  EXPECT_TRUE(waitUntil([&] { return answer.has_value(); })) << script.toStdString();
  return answer.value_or(QVariant());
}
}  // namespace

// A web page shows its editable element's focus only through input methods on the view's focus
// widget: a focused field counts as text input, the page's plain text does not.
TEST(TextInputWebPageTest, AFocusedFieldOfAPageTakesTextAndItsPlainTextDoesNot) {
  QWebEngineView view;
  bool loaded = false;
  QObject::connect(&view, &QWebEngineView::loadFinished, [&loaded](bool ok) { loaded = ok; });
  view.setHtml(
      QStringLiteral("<html><body><p id='text' tabindex='0'>Plain words of the page.</p>"
                     "<input id='field'></body></html>"));
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  QWidget* page = view.focusProxy();
  ASSERT_TRUE(page);
  view.activateWindow();
  QApplication::setActiveWindow(&view);
  page->setFocus();
  ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == page; }));

  EXPECT_EQ(runInPage(view, "document.getElementById('text').focus(); document.activeElement.id").toString(), "text");
  // The engine tells the widget of the focused element through the input method; give it its turn.
  runInPage(view, "1");
  EXPECT_FALSE(TextInputFocus::focusTakesText());

  EXPECT_EQ(runInPage(view, "document.getElementById('field').focus(); document.activeElement.id").toString(), "field");
  EXPECT_TRUE(waitUntil([] { return TextInputFocus::focusTakesText(); }));

  runInPage(view, "document.getElementById('field').blur(); document.getElementById('text').focus(); 1");
  EXPECT_TRUE(waitUntil([] { return !TextInputFocus::focusTakesText(); }));
}
}  // namespace TextInputWebPageTesting
