#include "support/PdfFixtureWriter.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace {
QByteArray num(double value) {
  QByteArray text = QByteArray::number(value, 'f', 3);
  while (text.contains('.') && (text.endsWith('0') || text.endsWith('.'))) text.chop(1);
  return text;
}

QByteArray ref(int object) { return QByteArray::number(object) + " 0 R"; }

QByteArray literal(const QString& text) {
  QByteArray out = "(";
  for (const char c : text.toLatin1()) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

QByteArray rectArray(const QRectF& r) {
  return "[" + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.bottom()) + "]";
}

// `operation` and a line break, `count` times, deflated and deflated again as it is made: the
// expanded operations are never held whole.
QByteArray deflatedTwice(const QByteArray& operation, qint64 count) {
  z_stream inner{};
  z_stream outer{};
  EXPECT_EQ(deflateInit(&inner, Z_BEST_COMPRESSION), Z_OK);
  EXPECT_EQ(deflateInit(&outer, Z_BEST_COMPRESSION), Z_OK);
  QByteArray result;
  std::array<Bytef, 1 << 16> innerOut{};
  std::array<Bytef, 1 << 16> outerOut{};
  // Runs `stream` over `data` until it has taken all of it (and, finishing, ended), handing what
  // it gives out to `take`.
  const auto pump = [](z_stream& stream, std::array<Bytef, 1 << 16>& out, const QByteArray& data, int flush,
                       const std::function<void(const QByteArray&)>& take) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    int status = Z_OK;
    do {
      stream.next_out = out.data();
      stream.avail_out = uInt(out.size());
      status = deflate(&stream, flush);
      take(QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(out.size() - stream.avail_out)));
    } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  };
  const auto toOuter = [&](const QByteArray& data) {
    if (!data.isEmpty()) pump(outer, outerOut, data, Z_NO_FLUSH, [&](const QByteArray& out) { result += out; });
  };
  const QByteArray line = operation + "\n";
  const qint64 perChunk = std::max<qint64>(1, (qint64(1) << 20) / line.size());
  const QByteArray chunk = line.repeated(perChunk);
  for (qint64 left = count; left > 0; left -= perChunk) {
    pump(inner, innerOut, left >= perChunk ? chunk : line.repeated(left), Z_NO_FLUSH, toOuter);
  }
  pump(inner, innerOut, {}, Z_FINISH, toOuter);
  pump(outer, outerOut, {}, Z_FINISH, [&](const QByteArray& out) { result += out; });
  deflateEnd(&inner);
  deflateEnd(&outer);
  return result;
}

QByteArray stream(const QByteArray& dictionary, const QByteArray& data) {
  return "<< " + dictionary + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}
}  // namespace

PdfFixtureWriter::Page PdfFixtureWriter::Page::filledOver(double width, double height, qint64 fills) {
  Page page{width, height};
  page.repeated = "0.5 g 0 0 " + num(width) + " " + num(height) + " re f";
  page.repetitions = fills;
  return page;
}

QByteArray PdfFixtureWriter::bytes() const {
  std::map<int, QByteArray> objects;
  int last = 3;  // 1 catalog, 2 page tree, 3 font
  const auto allocate = [&] { return ++last; };

  QList<int> pageObjects;
  for (int i = 0; i < pages.size(); ++i) pageObjects.append(allocate());
  QList<int> fieldObjects;

  for (int i = 0; i < pages.size(); ++i) {
    const Page& page = pages[i];
    QByteArray content;
    QByteArray xobjects;
    for (const Fill& fill : page.fills) {
      content += num(fill.color.redF()) + " " + num(fill.color.greenF()) + " " + num(fill.color.blueF()) + " rg " +
                 num(fill.rect.x()) + " " + num(fill.rect.y()) + " " + num(fill.rect.width()) + " " +
                 num(fill.rect.height()) + " re f\n";
    }
    for (int k = 0; k < page.images.size(); ++k) {
      const Image& image = page.images[k];
      QByteArray samples;
      for (int p = 0; p < image.pixels * image.pixels; ++p) {
        samples += char(image.color.red());
        samples += char(image.color.green());
        samples += char(image.color.blue());
      }
      const int object = allocate();
      objects[object] =
          stream("/Type /XObject /Subtype /Image /Width " +
                     QByteArray::number(image.claimedWidth > 0 ? image.claimedWidth : image.pixels) + " /Height " +
                     QByteArray::number(image.pixels) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 samples);
      const QByteArray name = "/Im" + QByteArray::number(k);
      xobjects += name + " " + ref(object) + " ";
      content += "q " + num(image.rect.width()) + " 0 0 " + num(image.rect.height()) + " " + num(image.rect.x()) + " " +
                 num(image.rect.y()) + " cm " + name + " Do Q\n";
    }
    for (const Text& text : page.texts) {
      content += "BT /F1 " + num(text.size) + " Tf " + num(text.x) + " " + num(text.baseline) + " Td " +
                 literal(text.text) + " Tj ET\n";
    }
    const int contentObject = allocate();
    objects[contentObject] = stream("", content);
    QByteArray contents = ref(contentObject);
    if (page.repetitions > 0) {
      const int repeatedObject = allocate();
      objects[repeatedObject] =
          stream("/Filter [/FlateDecode /FlateDecode]", deflatedTwice(page.repeated, page.repetitions));
      contents = "[" + ref(repeatedObject) + " " + contents + "]";
    }

    QByteArray annots;
    for (const Widget& widget : page.widgets) {
      const int object = allocate();
      objects[object] = "<< /Type /Annot /Subtype /Widget /FT /Tx /T " + literal(widget.name) + " /Rect " +
                        rectArray(widget.rect) + " /F 4 /P " + ref(pageObjects[i]) + " >>";
      fieldObjects.append(object);
      annots += ref(object) + " ";
    }
    for (const Annotation& annotation : page.annotations) {
      const QRectF& r = annotation.rect;
      QByteArray body = "<< /Type /Annot";
      if (!annotation.subtype.isEmpty()) body += " /Subtype /" + annotation.subtype.toLatin1();
      body += " /Rect " + rectArray(r) + " /F 4 /P " + ref(pageObjects[i]);
      if (!annotation.contents.isEmpty()) body += " /Contents " + literal(annotation.contents);
      if (annotation.subtype == QLatin1String("FreeText")) body += " /DA (/Helv 12 Tf 0 g)";
      if (annotation.subtype == QLatin1String("Highlight")) {
        body += " /C [1 1 0] /QuadPoints [" + num(r.left()) + " " + num(r.bottom()) + " " + num(r.right()) + " " +
                num(r.bottom()) + " " + num(r.left()) + " " + num(r.top()) + " " + num(r.right()) + " " + num(r.top()) +
                "]";
      }
      const int object = allocate();
      objects[object] = body + " >>";
      annots += ref(object) + " ";
    }
    for (const Link& link : page.links) {
      QByteArray target;
      if (link.pageIndex >= 0) {
        target = " /Dest [" + ref(pageObjects[link.pageIndex]) + " /XYZ 0 " + num(link.top) + " 0]";
      } else {
        target = " /A << /S /URI /URI " + literal(link.uri) + " >>";
      }
      const int object = allocate();
      objects[object] =
          "<< /Type /Annot /Subtype /Link /Rect " + rectArray(link.rect) + " /Border [0 0 0]" + target + " >>";
      annots += ref(object) + " ";
    }
    objects[pageObjects[i]] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(page.width) + " " +
                              num(page.height) + "] /Resources << /Font << /F1 3 0 R >> /XObject << " + xobjects +
                              ">> >> /Contents " + contents +
                              (annots.isEmpty() ? QByteArray() : " /Annots [" + annots + "]") + " >>";
  }

  QByteArray catalogExtra;
  if (!outline.isEmpty()) {
    const int outlinesObject = allocate();
    QList<int> itemObjects;
    for (int i = 0; i < outline.size(); ++i) itemObjects.append(allocate());
    // Parent of each entry: the nearest earlier entry of a lower level (-1: the outline root).
    QList<int> parent(outline.size(), -1);
    QList<int> stack;
    for (int i = 0; i < outline.size(); ++i) {
      while (!stack.isEmpty() && outline[stack.back()].level >= outline[i].level) stack.removeLast();
      parent[i] = stack.isEmpty() ? -1 : stack.back();
      stack.append(i);
    }
    const auto children = [&](int of) {
      QList<int> result;
      for (int i = 0; i < outline.size(); ++i) {
        if (parent[i] == of) result.append(i);
      }
      return result;
    };
    const auto descendants = [&](int of) {
      int count = 0;
      for (int i = 0; i < outline.size(); ++i) {
        for (int p = parent[i]; p != -1; p = parent[p]) {
          if (p == of) {
            ++count;
            break;
          }
        }
      }
      return count;
    };
    const auto linkChildren = [&](int of) {
      const QList<int> kids = children(of);
      if (kids.isEmpty()) return QByteArray();
      return " /First " + ref(itemObjects[kids.front()]) + " /Last " + ref(itemObjects[kids.back()]);
    };
    objects[outlinesObject] =
        "<< /Type /Outlines" + linkChildren(-1) + " /Count " + QByteArray::number(outline.size()) + " >>";
    for (int i = 0; i < outline.size(); ++i) {
      const QList<int> siblings = children(parent[i]);
      const qsizetype position = siblings.indexOf(i);
      QByteArray entry = "<< /Title " + literal(outline[i].title) + " /Parent " +
                         ref(parent[i] == -1 ? outlinesObject : itemObjects[parent[i]]);
      if (position > 0) entry += " /Prev " + ref(itemObjects[siblings[position - 1]]);
      if (position + 1 < siblings.size()) entry += " /Next " + ref(itemObjects[siblings[position + 1]]);
      entry += linkChildren(i);
      if (const int count = descendants(i); count > 0) entry += " /Count " + QByteArray::number(count);
      if (outline[i].pageIndex >= 0) entry += " /Dest [" + ref(pageObjects[outline[i].pageIndex]) + " /Fit]";
      objects[itemObjects[i]] = entry + " >>";
    }
    catalogExtra += " /Outlines " + ref(outlinesObject);
  }
  if (!fieldObjects.isEmpty()) {
    QByteArray fields;
    for (int object : fieldObjects) fields += ref(object) + " ";
    catalogExtra += " /AcroForm << /Fields [" + fields + "] >>";
  }

  QByteArray kids;
  for (int object : pageObjects) kids += ref(object) + " ";
  objects[1] = "<< /Type /Catalog /Pages 2 0 R" + catalogExtra + " >>";
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages.size()) + " >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

  QByteArray out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  QList<qsizetype> offsets;
  for (const auto& [number, body] : objects) {
    offsets.append(out.size());
    out += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  const qsizetype xref = out.size();
  out += "xref\n0 " + QByteArray::number(last + 1) + "\n0000000000 65535 f \n";
  for (qsizetype offset : offsets) out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size " + QByteArray::number(last + 1) + " /Root 1 0 R >>\nstartxref\n" +
         QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

void PdfFixtureWriter::write(const QString& path) const {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  const QByteArray data = bytes();
  ASSERT_EQ(file.write(data), data.size());
}
