#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

// Writes small PDF files by hand, so tests of the PDF engine do not build their input with
// the engine under test. Coordinates are PDF user space: points, origin at the bottom-left
// corner of the page, y growing upwards. Text is drawn in Helvetica and must be ASCII.
struct PdfFixtureWriter {
  struct Text {
    double x = 72;
    double baseline = 720;
    double size = 12;
    QString text;
  };
  // A filled rectangle of one colour.
  struct Fill {
    QRectF rect;
    QColor color = Qt::black;
  };
  // An image of a single colour, `pixels` wide and high, placed into `rect`. A damaged file's
  // image may claim another width than the samples it holds (`claimedWidth`, 0: `pixels`).
  struct Image {
    QRectF rect;
    QColor color = Qt::red;
    int pixels = 8;
    qint64 claimedWidth = 0;
  };
  // A text form field.
  struct Widget {
    QRectF rect;
    QString name;
  };
  // An annotation other than a form field or link, of the PDF subtype named ("Text",
  // "FreeText", "Highlight", ...); an empty subtype writes none. A highlight covers its rect.
  struct Annotation {
    QString subtype;
    QRectF rect;
    QString contents;
  };
  // A link: to a page of this document (pageIndex, with `top` the height shown at the top of
  // the view) or, with pageIndex -1, to `uri`.
  struct Link {
    QRectF rect;
    int pageIndex = -1;
    double top = 0;
    QString uri;
  };
  struct Page {
    double width = 612;
    double height = 792;
    QList<Text> texts;
    QList<Fill> fills;
    QList<Image> images;
    QList<Widget> widgets;
    QList<Annotation> annotations;  // written after the widgets, in this order
    QList<Link> links;
    // Drawn first, from a content stream of its own compressed twice over (FlateDecode on
    // FlateDecode): `repetitions` times `repeated`, content operators such as a full-page fill
    // ("0 0 612 792 re f"). Millions of them, gigabytes once expanded, take a few kilobytes.
    QByteArray repeated;
    qint64 repetitions = 0;

    // A page of `fills` grey fills of the whole page, a kilobyte on disk: minutes to draw, and a
    // recorded drawing of some 28 bytes a fill.
    static Page filledOver(double width, double height, qint64 fills);
  };
  struct Bookmark {
    QString title;
    int pageIndex = 0;  // -1: no destination
    int level = 1;
  };

  QList<Page> pages;
  QList<Bookmark> outline;

  QByteArray bytes() const;
  // Writes the file; fails the calling test when it cannot.
  void write(const QString& path) const;
};
