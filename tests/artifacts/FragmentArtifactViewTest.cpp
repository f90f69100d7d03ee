#include "app/style/Palette.h"
#include "app/views/Theme.h"
#include "artifacts/views/FragmentArtifactView.h"
#include "artifacts/views/FragmentStepCard.h"
#include "support/Waiting.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {
ArtifactNode viewStep(const QString& id, std::optional<QString> leg, bool verified = true,
                      QList<SourceAnchor> evidence = {}) {
  return ArtifactNode{id, QStringLiteral("Step ") + id, std::nullopt, std::move(evidence), std::move(leg), verified};
}

FragmentArtifact viewArtifact(QList<ArtifactNode> nodes, QList<ArtifactEdge> edges = {},
                              FragmentArtifactKind kind = FragmentArtifactKind::proofMap) {
  return FragmentArtifact{QUuid::fromString(QStringLiteral("6f1c2a3e-9b4d-4c8e-a1f2-3b4c5d6e7f80")), kind,
                          QStringLiteral("Why the bound holds"), std::move(nodes), std::move(edges)};
}

// Two legs that meet in a conclusion; one step unverified and without evidence.
FragmentArtifact twoLegs(FragmentArtifactKind kind = FragmentArtifactKind::proofMap) {
  ArtifactNode premise{QStringLiteral("p1"),
                       QStringLiteral("The series converges absolutely"),
                       QStringLiteral("Each term is bounded by a geometric term."),
                       {SourceAnchor{11, QStringLiteral("|a_n| <= r^n with r < 1")}},
                       QStringLiteral("analysis"),
                       true};
  ArtifactNode consequence{QStringLiteral("p2"),
                           QStringLiteral("Its partial sums form a Cauchy sequence"),
                           std::nullopt,
                           {SourceAnchor{12, QStringLiteral("so the partial sums are Cauchy")}},
                           QStringLiteral("analysis"),
                           true};
  ArtifactNode other{QStringLiteral("q1"),
                     QStringLiteral("The space is complete"),
                     std::nullopt,
                     {},
                     QStringLiteral("topology"),
                     false};
  ArtifactNode conclusion{QStringLiteral("c"),
                          QStringLiteral("The sum exists"),
                          QStringLiteral("Both legs meet."),
                          {SourceAnchor{13, QStringLiteral("hence the limit exists")}},
                          std::nullopt,
                          true};
  return viewArtifact(
      {premise, consequence, other, conclusion},
      {ArtifactEdge{"p1", "p2", ArtifactEdgeKind::implies}, ArtifactEdge{"p2", "c", ArtifactEdgeKind::andJoin},
       ArtifactEdge{"q1", "c", ArtifactEdgeKind::andJoin}},
      kind);
}

QImage rendered(QWidget* widget) {
  QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

void layOut(QWidget& widget, int width = 480) {
  widget.resize(width, 100);
  widget.show();
  widget.resize(width, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width) : widget.sizeHint().height());
  QCoreApplication::processEvents();
}

QStringList texts(const QWidget& root, const char* name) {
  QStringList result;
  for (const QLabel* label : root.findChildren<QLabel*>(QString::fromLatin1(name))) result << label->text();
  return result;
}
}  // namespace

TEST(FragmentArtifactView, NoStepsShowsTheTitleRowOnly) {
  FragmentArtifactView view(viewArtifact({}, {ArtifactEdge{"a", "b", ArtifactEdgeKind::andJoin}}), [](int) {});
  layOut(view);
  EXPECT_EQ(texts(view, "title"), QStringList{"Why the bound holds"});
  EXPECT_TRUE(view.findChildren<FragmentStepCard*>().isEmpty());
  for (const char* part : {"nodeList", "legColumns", "mergeSymbol", "connector"}) {
    EXPECT_EQ(view.findChild<QWidget*>(QString::fromLatin1(part)), nullptr) << part;
  }
}

TEST(FragmentArtifactView, LegsSitSideBySideWithHeadingsCaptionsAndTheConclusionBelow) {
  FragmentArtifactView view(twoLegs(), [](int) {});
  layOut(view);
  const QList<QWidget*> columns = view.findChildren<QWidget*>(QStringLiteral("legColumn"));
  ASSERT_EQ(columns.size(), 2);
  EXPECT_EQ(columns[0]->y(), columns[1]->y());
  EXPECT_LT(columns[0]->geometry().right(), columns[1]->x());
  EXPECT_EQ(texts(view, "legHeading"), (QStringList{"ANALYSIS", "TOPOLOGY"}));
  EXPECT_EQ(texts(view, "caption"), QStringList{"⇒ implies"});
  EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("connector")).size(), 1);

  QWidget* merge = view.findChild<QWidget*>(QStringLiteral("mergeSymbol"));
  ASSERT_NE(merge, nullptr);
  const QList<FragmentStepCard*> cards = view.findChildren<FragmentStepCard*>();
  ASSERT_EQ(cards.size(), 4);
  FragmentStepCard* conclusion = cards.last();
  EXPECT_EQ(conclusion->node().id, "c");
  const QPoint conclusionTop = conclusion->mapTo(&view, QPoint(0, 0));
  const QPoint mergeTop = merge->mapTo(&view, QPoint(0, 0));
  EXPECT_GT(conclusionTop.y(), mergeTop.y());
  EXPECT_GT(mergeTop.y(), columns[0]->mapTo(&view, QPoint(0, columns[0]->height() - 1)).y());
  EXPECT_NEAR(mergeTop.x() + merge->width() / 2.0, view.width() / 2.0, 2) << "centred across the width";
  EXPECT_EQ(conclusion->width(), view.width() - 2 * FragmentArtifactView::padding);
}

TEST(FragmentArtifactView, ACardJumpsToItsFirstAnchorsPageAndACardWithoutEvidenceDoesNot) {
  QList<int> jumps;
  FragmentArtifactView view(
      viewArtifact({viewStep("a", std::nullopt, true, {SourceAnchor{0, "the quote"}, SourceAnchor{5, "later"}}),
                    viewStep("b", std::nullopt, false)}),
      [&jumps](int page) { jumps << page; });
  layOut(view);
  const QList<FragmentStepCard*> cards = view.findChildren<FragmentStepCard*>();
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->toolTip(), "the quote");
  EXPECT_EQ(cards[1]->toolTip(), "Step b");
  QTest::mouseClick(cards[0], Qt::LeftButton, {}, cards[0]->rect().center());
  QTest::mouseClick(cards[1], Qt::LeftButton, {}, cards[1]->rect().center());
  EXPECT_EQ(jumps, QList<int>{1});
}

TEST(FragmentArtifactView, OnlyAnUnverifiedCardDrawsADashedBorder) {
  Palette::setAppearance(Appearance::light);
  const QColor surface = Palette::surface().current();
  const auto borderRow = [&](bool verified) {
    FragmentStepCard card(viewStep("a", std::nullopt, verified), [](int) {});
    card.resize(240, card.heightForWidth(240));
    const QImage image = rendered(&card);
    // The top edge between the rounded corners: border colour where a dash is, surface between.
    int marked = 0;
    int plain = 0;
    for (int x = 12; x < image.width() - 12; ++x) {
      (QColor(image.pixel(x, 0)) == surface ? plain : marked)++;
    }
    return std::pair{marked, plain};
  };
  const auto [dashes, gaps] = borderRow(false);
  EXPECT_GT(dashes, 0);
  EXPECT_GT(gaps, 0);
  EXPECT_NEAR(double(dashes) / (dashes + gaps), 4.0 / 7.0, 0.1) << "4 on, 3 off";
  EXPECT_EQ(borderRow(true), (std::pair{0, 240 - 24})) << "a verified card's border is transparent";
  Palette::setAppearance(Appearance::dark);
}

TEST(FragmentArtifactView, EveryKindLooksTheSame) {
  QImage first;
  for (FragmentArtifactKind kind :
       {FragmentArtifactKind::proofMap, FragmentArtifactKind::flow, FragmentArtifactKind::comparison}) {
    FragmentArtifactView view(twoLegs(kind), [](int) {});
    view.resize(480, 420);
    view.show();
    QCoreApplication::processEvents();
    const QImage image = rendered(&view);
    if (first.isNull()) {
      first = image;
    } else {
      EXPECT_EQ(image, first) << storedText(kind).toStdString();
    }
  }
}

// The artifact in a window in both appearances. With TARNWICK_GALLERY_SCREENSHOT naming a file
// "x.png", the screen is saved as "x-dark.png" and "x-light.png"; meant for
// xvfb-run build/bin/test_artifacts -platform xcb --gtest_filter=FragmentArtifactGallery*
TEST(FragmentArtifactGallery, TwoLegsAConclusionAndAnUnverifiedStepInBothAppearances) {
  auto& app = *qobject_cast<QApplication*>(QCoreApplication::instance());
  QWidget window;
  window.setWindowTitle(QStringLiteral("Tarnwick fragment artifact"));
  window.resize(560, 520);
  auto* view = new FragmentArtifactView(
      twoLegs(), [](int) {}, &window);
  view->setGeometry(24, 24, 512, view->heightForWidth(512) > 0 ? view->heightForWidth(512) : 460);
  window.setAutoFillBackground(true);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, hangBoundMs));
  const QString screenshot = qEnvironmentVariable("TARNWICK_GALLERY_SCREENSHOT");

  for (Appearance appearance : {Appearance::dark, Appearance::light}) {
    Theme::apply(app, appearance);
    QCoreApplication::processEvents();
    const QLabel* title = view->findChild<QLabel*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), Palette::ink().resolve(appearance))
        << "the labels follow the appearance";
    const QImage image = rendered(view);
    const QColor inside = image.pixelColor(view->width() / 2, 4);
    QColor expected = Palette::surface().resolve(appearance);
    EXPECT_NEAR(inside.alphaF(), FragmentArtifactView::surfaceOpacity, 0.01);
    EXPECT_NEAR(inside.red(), expected.red(), 2);
    if (!screenshot.isEmpty()) {
      window.raise();
      window.repaint();
      QCoreApplication::processEvents();
      QString path = screenshot;
      path.replace(QStringLiteral(".png"), appearance == Appearance::dark ? "-dark.png" : "-light.png");
      EXPECT_TRUE(window.screen()->grabWindow(window.winId()).save(path)) << path.toStdString();
    }
  }
  Theme::apply(app, Appearance::dark);
}
