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
  // An image of a single colour, `pixels` wide and high, placed into `rect`.
  struct Image {
    QRectF rect;
    QColor color = Qt::red;
    int pixels = 8;
  };
  // A text form field.
  struct Widget {
    QRectF rect;
    QString name;
  };
  struct Page {
    double width = 612;
    double height = 792;
    QList<Text> texts;
    QList<Fill> fills;
    QList<Image> images;
    QList<Widget> widgets;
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
