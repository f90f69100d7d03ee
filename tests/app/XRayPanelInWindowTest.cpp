#include "app/AppState.h"
#include "app/state/StatusStore.h"
#include "app/state/UIStore.h"
#include "app/views/RootViewSlots.h"
#include "app/views/Theme.h"
#include "app/views/controls/TarnwickIconButton.h"
#include "commands/views/CommandBar.h"
#include "documents/tabs/DocumentStore.h"
#include "platform/pdf/views/PdfView.h"
#include "shell/views/RootView.h"
#include "shell/views/ViewSlots.h"
#include "support/InWindowFixture.h"
#include "support/PdfFixtureWriter.h"
#include "support/Waiting.h"
#include "viewer/DocumentViewportController.h"
#include "xray/XRayStore.h"
#include "xray/views/XRayPanelView.h"
#include "xray/views/XRaySidebarList.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {
const QString xrayWindowBook = QStringLiteral("/usr/share/doc/debian-history/docs/project-history.en.pdf");

StudyArtifactEvidence xrayWindowEvidence(int page, const char* excerpt) {
  return StudyArtifactEvidence{page, QString::fromUtf8(excerpt)};
}
}  // namespace

// The X-Ray as the application shows it: the command bar's button, the root view over a PDF view
// of the open document, the views registered by registerRootViews and the real store.
class XRayPanelInWindowTest : public InWindowTest {
 protected:
  WindowParts parts() const override { return {.documentArea = WindowParts::DocumentArea::pdfView}; }

  XRayPanelView* docked() const {
    return qobject_cast<XRayPanelView*>(root->documentArea()->overlay(ViewSlot::xrayPanel));
  }
  XRayPanelView* modal() const { return qobject_cast<XRayPanelView*>(root->documentArea()->modal()); }
  // The command bar's button, at the bottom of the root view.
  TarnwickPlainButton* xrayButton() const { return root->findChild<CommandBar*>()->xrayButton(); }
};

TEST_F(XRayPanelInWindowTest, TheCommandBarsButtonShowsTheCardWhichJumpsExpandsAndCloses) {
  QTemporaryDir folder;
  PdfFixtureWriter writer;
  for (int page = 1; page <= 10; ++page) writer.pages.append({612, 792, {{72, 720, 12, QString("Page %1").arg(page)}}});
  const QString path = folder.filePath("ten.pdf");
  writer.write(path);
  open(path);
  TarnwickPlainButton* button = xrayButton();
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->accessibleName(), "Document X-Ray");
  EXPECT_FALSE(button->isEnabled()) << "neither indexing nor ready";

  state->xray->applyCachedIndex({{"ada", "Ada", XRayEntityType::person, 7, "Ada reads.", {7, 9}, 2}}, 10);
  ASSERT_TRUE(button->isEnabled());
  state->xray->setFilterQuery("zz");
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(state->xray->isVisible());
  EXPECT_EQ(state->xray->filterQuery(), "") << "opened unfiltered";
  XRayPanelView* card = docked();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->isExpanded());
  EXPECT_EQ(card->titleLabel()->text(), "X-Ray");
  ASSERT_EQ(card->sidebarList()->rowModel()->rows().size(), 2);
  EXPECT_EQ(card->sidebarList()->rowModel()->rows()[1].entry->name, "Ada");
  // The panel, not its shadow, 12 in from the area's top and trailing edges.
  const QRect panel = card->panelRect().translated(card->pos());
  EXPECT_EQ(panel.top(), 12);
  EXPECT_EQ(panel.right(), root->documentArea()->width() - 1 - 12);
  EXPECT_EQ(panel.width(), 300);

  // A page jump from the card moves the viewer and leaves the card up.
  state->xray->setActiveEntry(state->xray->entries().front());
  QCoreApplication::processEvents();
  ASSERT_EQ(card->content(), XRayPanelView::Content::entityDetail);
  QTest::mouseClick(card->contentView()->findChild<QAbstractButton*>("jumpToFirstAppearanceButton"), Qt::LeftButton);
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 7);
  EXPECT_TRUE(state->xray->isVisible());

  // Expanding moves the X-Ray into the modal, where the window had nothing before.
  QTest::mouseClick(card->expandButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->xray->isVisible());
  EXPECT_FALSE(docked());
  EXPECT_EQ(state->ui->activeModal(), ActiveModal::xray);
  ASSERT_TRUE(modal());
  EXPECT_TRUE(modal()->isExpanded());
  EXPECT_FALSE(modal()->expandButton());
  EXPECT_FALSE(root->findChild<UnavailablePanel*>());
  EXPECT_EQ(modal()->panelRect().translated(modal()->pos()), root->rect().adjusted(28, 28, -28, -28))
      << "over the whole window";
  EXPECT_EQ(modal()->content(), XRayPanelView::Content::entityDetail) << "the selection survives the switch";

  // In the modal a jump leaves the modal first.
  QTest::mouseClick(modal()->contentView()->findChildren<QAbstractButton*>("pageChip").back(), Qt::LeftButton);
  EXPECT_EQ(DocumentViewportController::shared().currentPageNumber(), 9);
  EXPECT_FALSE(state->ui->activeModal());

  state->ui->setActiveModal(ActiveModal::xray);
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal());
  QTest::mouseClick(modal()->closeButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_FALSE(state->ui->activeModal());
  EXPECT_FALSE(state->xray->isVisible());
  EXPECT_FALSE(modal());
  EXPECT_FALSE(docked());

  // The button toggles.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_TRUE(docked());
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_FALSE(state->xray->isVisible());
  EXPECT_FALSE(docked());
}

// The docked card over the history book with its people and one artifact, then the expanded form
// showing a comparison, in both appearances. With TARNWICK_GALLERY_SCREENSHOT naming a file "x.png"
// the window is saved as "x-docked-dark.png", "x-expanded-dark.png" and the same "-light"; meant
// for xvfb-run build/bin/test_app -platform xcb --gtest_filter=XRayPanelInWindowTest.TheHistoryBook*
TEST_F(XRayPanelInWindowTest, TheHistoryBooksPeopleAndArtifactsDockedAndExpanded) {
  if (!QFileInfo::exists(xrayWindowBook)) GTEST_SKIP() << "the book is not installed (Debian package debian-history)";
  open(xrayWindowBook);
  ASSERT_TRUE(waitUntil([&] { return traced.contains("xray index: cache MISS (will extract)"); }));
  clock.advance(std::chrono::milliseconds(450));
  ASSERT_TRUE(waitUntil([&] { return state->xray->isReady(); }));
  ASSERT_FALSE(state->xray->people().isEmpty());

  const QString id = state->documents->currentDocumentId();
  StudyArtifact flow{QUuid::createUuid(),
                     id,
                     "A Brief History of Debian",
                     "From announcement to first releases",
                     StudyArtifactKind::flow,
                     1,
                     3,
                     0,
                     {{QUuid::createUuid(), "Announcement", "Ian Murdock announces the new distribution.",
                       xrayWindowEvidence(1, "Debian was begun in August 1993 by Ian Murdock")},
                      {QUuid::createUuid(), "Sponsorship", "The project is sponsored for a year.",
                       xrayWindowEvidence(2, "sponsored by the FSF's GNU project")},
                      {QUuid::createUuid(), "First releases", "Versions follow in the next years.",
                       xrayWindowEvidence(3, "the first 0.9x releases")}},
                     {},
                     {}};
  StudyArtifact releases{
      QUuid::createUuid(),
      id,
      "A Brief History of Debian",
      "Early releases",
      StudyArtifactKind::comparison,
      4,
      6,
      1,
      {},
      {"Buzz", "Rex", "Bo"},
      {{QUuid::createUuid(),
        "Version",
        {"1.1", "1.2", "1.3"},
        {xrayWindowEvidence(4, "Debian 1.1 Buzz"), xrayWindowEvidence(4, "Debian 1.2 Rex"),
         xrayWindowEvidence(5, "Debian 1.3 Bo")}},
       {QUuid::createUuid(),
        "Packages",
        {"474", "848", "Not stated"},
        {xrayWindowEvidence(4, "474 packages"), xrayWindowEvidence(4, "848 packages"), std::nullopt}}}};
  // Generated artifacts show themselves; the card is opened afresh from the command bar.
  state->xray->addArtifact(flow);
  state->xray->close();
  QTest::mouseClick(xrayButton(), Qt::LeftButton);
  ASSERT_TRUE(docked());

  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  const auto picture = [&](const char* form, Appearance appearance) {
    if (screenshot.isEmpty()) return;
    Theme::apply(app, appearance);
    // Lets the page and the panel's entrance draw; only for the picture.
    QTest::qWait(1500);
    QString path = screenshot;
    path.replace(".png", QString("-%1-%2.png").arg(form, appearance == Appearance::dark ? "dark" : "light"));
    EXPECT_TRUE(window->screen()->grabWindow(window->winId()).save(path)) << path.toStdString();
  };
  for (Appearance appearance : {Appearance::dark, Appearance::light}) picture("docked", appearance);

  state->xray->addArtifact(releases);
  QTest::mouseClick(docked()->expandButton(), Qt::LeftButton);
  QCoreApplication::processEvents();
  ASSERT_TRUE(modal());
  EXPECT_EQ(modal()->content(), XRayPanelView::Content::artifactDetail);
  EXPECT_TRUE(modal()->contentView()->findChild<QWidget*>("comparisonTable"));
  for (Appearance appearance : {Appearance::dark, Appearance::light}) picture("expanded", appearance);
  Theme::apply(app, Appearance::dark);
}
