#include "platform/Symbols.h"

#include "base/HopJitter.h"
#include "platform/ThemeIconFile.h"

#include <QFuture>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPromise>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <mutex>

namespace {
// Later features add their symbols here; keep the table sorted by symbol name.
const QHash<QString, QString>& table() {
  static const QHash<QString, QString> map = {
      {QStringLiteral("arrow.clockwise"), QStringLiteral("view-refresh")},
      {QStringLiteral("arrow.counterclockwise"), QStringLiteral("object-rotate-left")},
      {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
      {QStringLiteral("arrow.down.circle"), QStringLiteral("folder-download")},
      {QStringLiteral("arrow.down.right.circle"), QStringLiteral("go-jump")},
      {QStringLiteral("arrow.down.right.and.arrow.up.left"), QStringLiteral("view-restore")},
      {QStringLiteral("arrow.left"), QStringLiteral("go-previous")},
      {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("object-flip-horizontal")},
      {QStringLiteral("arrow.right"), QStringLiteral("go-next")},
      {QStringLiteral("arrow.right.circle"), QStringLiteral("go-next")},
      {QStringLiteral("arrow.right.to.line"), QStringLiteral("go-last")},
      {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("emblem-synchronizing")},
      {QStringLiteral("arrow.triangle.branch"), QStringLiteral("view-dual")},
      {QStringLiteral("arrow.up.forward.square"), QStringLiteral("go-jump")},
      {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
      {QStringLiteral("arrow.up.right.circle"), QStringLiteral("go-jump")},
      {QStringLiteral("arrow.uturn.backward"), QStringLiteral("edit-undo")},
      {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward")},
      {QStringLiteral("bolt.fill"), QStringLiteral("thunderbolt")},
      {QStringLiteral("book"), QStringLiteral("accessories-dictionary")},
      {QStringLiteral("book.closed"), QStringLiteral("accessories-dictionary")},
      {QStringLiteral("book.pages"), QStringLiteral("accessories-dictionary")},
      {QStringLiteral("bookmark"), QStringLiteral("bookmark-new")},
      {QStringLiteral("books.vertical"), QStringLiteral("accessories-dictionary")},
      {QStringLiteral("brain.head.profile"), QStringLiteral("applications-science")},
      {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("chat-message-new")},
      {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("chat-message-new")},
      {QStringLiteral("building.2.fill"), QStringLiteral("x-office-address-book")},
      {QStringLiteral("character.textbox"), QStringLiteral("insert-text")},
      {QStringLiteral("chart.bar"), QStringLiteral("x-office-presentation")},
      {QStringLiteral("chart.bar.xaxis"), QStringLiteral("x-office-presentation")},
      {QStringLiteral("checklist"), QStringLiteral("view-list")},
      {QStringLiteral("checkmark"), QStringLiteral("object-select")},
      {QStringLiteral("checkmark.circle"), QStringLiteral("object-select")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblem-ok")},
      {QStringLiteral("checkmark.square"), QStringLiteral("checkbox-checked")},
      {QStringLiteral("chevron.down"), QStringLiteral("pan-down")},
      {QStringLiteral("chevron.left"), QStringLiteral("go-previous")},
      {QStringLiteral("chevron.left.forwardslash.chevron.right"), QStringLiteral("text-x-script")},
      {QStringLiteral("chevron.right"), QStringLiteral("go-next")},
      {QStringLiteral("chevron.right.2"), QStringLiteral("utilities-terminal")},
      {QStringLiteral("chevron.up"), QStringLiteral("pan-up")},
      {QStringLiteral("circle.fill"), QStringLiteral("media-record")},
      {QStringLiteral("circle.hexagongrid"), QStringLiteral("view-app-grid")},
      {QStringLiteral("clock"), QStringLiteral("preferences-system-time")},
      {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("document-open-recent")},
      {QStringLiteral("cloud"), QStringLiteral("weather-overcast")},
      {QStringLiteral("cloud.fill"), QStringLiteral("weather-overcast")},
      {QStringLiteral("command"), QStringLiteral("input-keyboard")},
      {QStringLiteral("cpu"), QStringLiteral("computer")},
      {QStringLiteral("crop"), QStringLiteral("zoom-fit-best")},
      {QStringLiteral("doc"), QStringLiteral("text-x-generic")},
      {QStringLiteral("doc.on.clipboard"), QStringLiteral("edit-paste")},
      {QStringLiteral("doc.on.doc"), QStringLiteral("edit-copy")},
      {QStringLiteral("doc.plaintext"), QStringLiteral("text-x-generic")},
      {QStringLiteral("doc.richtext"), QStringLiteral("x-office-document")},
      {QStringLiteral("doc.text"), QStringLiteral("text-x-generic")},
      {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("edit-find")},
      {QStringLiteral("dot.radiowaves.left.and.right"), QStringLiteral("network-wireless-signal-excellent")},
      {QStringLiteral("ellipsis"), QStringLiteral("view-more")},
      {QStringLiteral("ellipsis.circle"), QStringLiteral("view-more")},
      {QStringLiteral("eraser"), QStringLiteral("edit-clear")},
      {QStringLiteral("exclamationmark.bubble"), QStringLiteral("dialog-warning")},
      {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("emblem-important")},
      {QStringLiteral("exclamationmark.triangle"), QStringLiteral("dialog-warning")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("dialog-warning")},
      {QStringLiteral("eye"), QStringLiteral("view-reveal")},
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("folder.badge.magnifyingglass"), QStringLiteral("folder-saved-search")},
      {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
      {QStringLiteral("folder.badge.questionmark"), QStringLiteral("folder")},
      {QStringLiteral("forward.end"), QStringLiteral("media-skip-forward")},
      {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward")},
      {QStringLiteral("function"), QStringLiteral("accessories-calculator")},
      {QStringLiteral("gearshape"), QStringLiteral("preferences-system")},
      {QStringLiteral("gearshape.fill"), QStringLiteral("emblem-system")},
      {QStringLiteral("globe"), QStringLiteral("web-browser")},
      {QStringLiteral("infinity"), QStringLiteral("media-playlist-repeat")},
      {QStringLiteral("infinity.circle"), QStringLiteral("media-playlist-repeat")},
      {QStringLiteral("infinity.circle.fill"), QStringLiteral("media-playlist-repeat")},
      {QStringLiteral("info.circle"), QStringLiteral("dialog-information")},
      {QStringLiteral("keyboard"), QStringLiteral("input-keyboard")},
      {QStringLiteral("leaf"), QStringLiteral("emoji-nature")},
      {QStringLiteral("lightbulb"), QStringLiteral("emoji-objects")},
      {QStringLiteral("lightbulb.fill"), QStringLiteral("emoji-objects")},
      {QStringLiteral("list.bullet"), QStringLiteral("view-list")},
      {QStringLiteral("list.bullet.indent"), QStringLiteral("format-indent-more")},
      {QStringLiteral("list.number"), QStringLiteral("view-list-ordered")},
      {QStringLiteral("location.viewfinder"), QStringLiteral("zoom-fit-best")},
      {QStringLiteral("lock"), QStringLiteral("changes-prevent")},
      {QStringLiteral("magnifyingglass"), QStringLiteral("edit-find")},
      {QStringLiteral("mappin.fill"), QStringLiteral("mark-location")},
      {QStringLiteral("mic"), QStringLiteral("audio-input-microphone")},
      {QStringLiteral("mic.fill"), QStringLiteral("audio-input-microphone")},
      {QStringLiteral("mic.slash.fill"), QStringLiteral("microphone-sensitivity-muted")},
      {QStringLiteral("minus"), QStringLiteral("list-remove")},
      {QStringLiteral("minus.circle"), QStringLiteral("list-remove")},
      {QStringLiteral("number"), QStringLiteral("view-list-ordered")},
      {QStringLiteral("paperclip"), QStringLiteral("mail-attachment")},
      {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
      {QStringLiteral("pencil"), QStringLiteral("document-edit")},
      {QStringLiteral("person.2.crop.square.stack"), QStringLiteral("emoji-people")},
      {QStringLiteral("person.fill"), QStringLiteral("avatar-default")},
      {QStringLiteral("person.text.rectangle"), QStringLiteral("user-info")},
      {QStringLiteral("photo"), QStringLiteral("image-x-generic")},
      {QStringLiteral("play.circle"), QStringLiteral("media-playback-start")},
      {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
      {QStringLiteral("plus"), QStringLiteral("list-add")},
      {QStringLiteral("point.topleft.down.to.point.bottomright.curvepath"), QStringLiteral("go-jump")},
      {QStringLiteral("questionmark.bubble"), QStringLiteral("help-contents")},
      {QStringLiteral("questionmark.circle"), QStringLiteral("help-about")},
      {QStringLiteral("questionmark.circle.fill"), QStringLiteral("help-about")},
      {QStringLiteral("record.circle"), QStringLiteral("media-record")},
      {QStringLiteral("record.circle.fill"), QStringLiteral("media-record")},
      {QStringLiteral("rectangle.dashed"), QStringLiteral("edit-select-all")},
      {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("view-restore")},
      {QStringLiteral("rectangle.stack"), QStringLiteral("edit-copy")},
      {QStringLiteral("scope"), QStringLiteral("find-location")},
      {QStringLiteral("selection.pin.in.out"), QStringLiteral("edit-select")},
      {QStringLiteral("sidebar.left"), QStringLiteral("view-dual")},
      {QStringLiteral("sidebar.right"), QStringLiteral("sidebar-show-right")},
      {QStringLiteral("sidebar.trailing"), QStringLiteral("sidebar-show-right")},
      {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("system-search")},
      {QStringLiteral("sparkles"), QStringLiteral("starred")},
      {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted")},
      {QStringLiteral("speaker.wave.2"), QStringLiteral("audio-volume-medium")},
      {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high")},
      {QStringLiteral("speedometer"), QStringLiteral("power-profile-performance")},
      {QStringLiteral("square.and.arrow.up"), QStringLiteral("document-send")},
      {QStringLiteral("square.stack.3d.up"), QStringLiteral("view-paged")},
      {QStringLiteral("stop.fill"), QStringLiteral("media-playback-stop")},
      {QStringLiteral("sun.max"), QStringLiteral("weather-clear")},
      {QStringLiteral("tablecells"), QStringLiteral("x-office-spreadsheet")},
      {QStringLiteral("text.alignleft"), QStringLiteral("format-justify-left")},
      {QStringLiteral("text.bubble"), QStringLiteral("chat-message-new")},
      {QStringLiteral("text.bubble.fill"), QStringLiteral("chat-message-new")},
      {QStringLiteral("text.cursor"), QStringLiteral("insert-text")},
      {QStringLiteral("text.line.first.and.arrowtriangle.forward"), QStringLiteral("media-seek-forward")},
      {QStringLiteral("text.magnifyingglass"), QStringLiteral("edit-find")},
      {QStringLiteral("text.viewfinder"), QStringLiteral("insert-text")},
      {QStringLiteral("textformat"), QStringLiteral("font-x-generic")},
      {QStringLiteral("timer"), QStringLiteral("alarm")},
      {QStringLiteral("trash"), QStringLiteral("user-trash")},
      {QStringLiteral("viewfinder"), QStringLiteral("zoom-fit-best")},
      {QStringLiteral("wand.and.stars"), QStringLiteral("star-new")},
      {QStringLiteral("waveform"), QStringLiteral("audio-x-generic")},
      {QStringLiteral("waveform.badge.mic"), QStringLiteral("audio-input-microphone")},
      {QStringLiteral("waveform.badge.plus"), QStringLiteral("audio-x-generic")},
      {QStringLiteral("waveform.circle"), QStringLiteral("audio-x-generic")},
      {QStringLiteral("waveform.path.ecg"), QStringLiteral("content-loading")},
      {QStringLiteral("xmark"), QStringLiteral("window-close")},
      {QStringLiteral("xmark.circle.fill"), QStringLiteral("window-close")},
  };
  return map;
}

// Symbols that no freedesktop icon stands for, drawn here in black on a clear square; glyph()
// tints them like any one-colour icon. Null for every other name.
QIcon mergeArrowIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // Two branches from the top corners meet in the middle and go on down as one arrow.
  QPainterPath branches;
  branches.moveTo(12, 6);
  branches.cubicTo(12, 24, 32, 22, 32, 36);
  branches.moveTo(52, 6);
  branches.cubicTo(52, 24, 32, 22, 32, 36);
  branches.lineTo(32, 56);
  painter.drawPath(branches);
  painter.drawPolyline(QPolygonF({QPointF(21, 46), QPointF(32, 57), QPointF(43, 46)}));
  painter.end();
  return QIcon(pixmap);
}

// A symbol drawn in black on a clear 64-pixel square, antialiased.
QIcon paintedSymbol(const std::function<void(QPainter&)>& draw) {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  draw(painter);
  painter.end();
  return QIcon(pixmap);
}

// One stem from the bottom that parts into two arrows, up to the left and up to the right.
QIcon branchArrowIcon() {
  return paintedSymbol([](QPainter& painter) {
    painter.setPen(QPen(Qt::black, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath branches;
    branches.moveTo(32, 58);
    branches.lineTo(32, 34);
    branches.cubicTo(32, 22, 14, 24, 14, 9);
    branches.moveTo(32, 34);
    branches.cubicTo(32, 22, 50, 24, 50, 9);
    painter.drawPath(branches);
    painter.drawPolyline(QPolygonF({QPointF(6, 16), QPointF(14, 7), QPointF(22, 16)}));
    painter.drawPolyline(QPolygonF({QPointF(42, 16), QPointF(50, 7), QPointF(58, 16)}));
  });
}

// Three horizontal slider tracks, each with its knob at another place.
QIcon slidersIcon() {
  return paintedSymbol([](QPainter& painter) {
    painter.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::black);
    const double knobs[] = {42, 20, 34};
    for (int row = 0; row < 3; ++row) {
      const double y = 14 + row * 18;
      painter.drawLine(QPointF(6, y), QPointF(58, y));
      painter.drawEllipse(QPointF(knobs[row], y), 7, 7);
    }
  });
}

// An open ring, the unselected mark of a choice.
QIcon ringIcon() {
  return paintedSymbol([](QPainter& painter) {
    painter.setPen(QPen(Qt::black, 5));
    painter.drawEllipse(QRectF(6.5, 6.5, 51, 51));
  });
}

QIcon buildingsIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A tall building beside a low one, their windows cut out of the fill.
  QPainterPath blocks;
  blocks.addRoundedRect(QRectF(8, 8, 28, 50), 3, 3);
  blocks.addRoundedRect(QRectF(38, 26, 20, 32), 3, 3);
  QPainterPath windows;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 2; ++column) windows.addRect(QRectF(14 + column * 10, 14 + row * 10, 6, 6));
  }
  for (int row = 0; row < 2; ++row) windows.addRect(QRectF(45, 32 + row * 10, 6, 6));
  painter.fillPath(blocks.subtracted(windows), Qt::black);
  painter.end();
  return QIcon(pixmap);
}

// An opening quotation mark, as the serif font draws it.
QIcon openingQuoteIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(QStringLiteral("serif"));
  font.setPixelSize(96);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QRectF(0, 4, 64, 120), Qt::AlignHCenter | Qt::AlignTop, QString(QChar(0x201C)));
  painter.end();
  return QIcon(pixmap);
}

// A filled disc with an upward arrow cut out of it: the send button of a comment field.
QIcon sendArrowIcon() {
  QPixmap pixmap(64, 64);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath disc;
  disc.addEllipse(QRectF(2, 2, 60, 60));
  QPainterPathStroker stroker;
  stroker.setWidth(7);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  QPainterPath arrow;
  arrow.moveTo(32, 47);
  arrow.lineTo(32, 17);
  arrow.moveTo(20, 29);
  arrow.lineTo(32, 17);
  arrow.lineTo(44, 29);
  painter.fillPath(disc.subtracted(stroker.createStroke(arrow)), Qt::black);
  painter.end();
  return QIcon(pixmap);
}

QIcon drawnIcon(const QString& symbolName) {
  if (symbolName == QLatin1String("arrow.up.circle.fill")) {
    static const QIcon icon = sendArrowIcon();
    return icon;
  }
  if (symbolName == QLatin1String("quote.opening")) {
    static const QIcon icon = openingQuoteIcon();
    return icon;
  }
  if (symbolName == QLatin1String("arrow.triangle.merge")) {
    static const QIcon icon = mergeArrowIcon();
    return icon;
  }
  if (symbolName == QLatin1String("arrow.triangle.branch")) {
    static const QIcon icon = branchArrowIcon();
    return icon;
  }
  if (symbolName == QLatin1String("slider.horizontal.3")) {
    static const QIcon icon = slidersIcon();
    return icon;
  }
  if (symbolName == QLatin1String("circle")) {
    static const QIcon icon = ringIcon();
    return icon;
  }
  if (symbolName == QLatin1String("building.2.fill")) {
    static const QIcon icon = buildingsIcon();
    return icon;
  }
  return {};
}
// The symbol's icon at a size, tinted (Symbols::glyph keeps what this makes).
QPixmap tintedGlyph(const QString& symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio);

// Shapes of symbols drawn ahead on workers, before any colour (main thread only).
QHash<QString, QFuture<QImage>>& preparedShapes() {
  static QHash<QString, QFuture<QImage>> shapes;
  return shapes;
}

QString shapeKey(const QString& symbolName, int pixelSize, qreal devicePixelRatio) {
  return QStringLiteral("%1|%2|%3|%4").arg(symbolName).arg(pixelSize).arg(devicePixelRatio).arg(QIcon::themeName());
}

// An SVG icon as the icon loader draws one: scaled to fit the square, keeping its proportions,
// on a clear premultiplied image. Any thread.
QImage drawSvgShape(const QString& file, QSize square) {
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  QSize size = renderer.defaultSize();
  if (size.isEmpty()) return {};
  size.scale(square, Qt::KeepAspectRatio);
  if (size.isEmpty()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(0);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  return image;
}

// Shapes asked for and not yet drawn, taken by a few workers: a window shows dozens of buttons at
// once, and each worker started costs the main thread a thread's start.
struct ShapeRequest {
  QStringList searchPaths;
  QString theme;
  QString iconName;
  QSize square;
  QPromise<QImage> promise;
};
struct ShapeQueue {
  static constexpr int workers = 3;
  std::mutex lock;
  std::deque<ShapeRequest> waiting;
  int working = 0;
};
ShapeQueue& shapeQueue() {
  // Never destroyed: a worker may still be taking from it as the program ends.
  static ShapeQueue* const queue = new ShapeQueue;
  return *queue;
}

void drawWaitingShapes() {
  ShapeQueue& queue = shapeQueue();
  for (;;) {
    std::unique_lock guard(queue.lock);
    if (queue.waiting.empty()) {
      --queue.working;
      return;
    }
    ShapeRequest request = std::move(queue.waiting.front());
    queue.waiting.pop_front();
    guard.unlock();
    // Only the theme's one-colour SVG, and only where every file the loader could pick for it is
    // that one: then this is the loader's own drawing; in any other case the glyph is drawn as before.
    const QString file = ThemeIconFile::onlyScalableSvg(request.searchPaths, request.theme, request.iconName);
    request.promise.addResult(file.isEmpty() ? QImage() : drawSvgShape(file, request.square));
    request.promise.finish();
  }
}

// The icon's pixels at the side a glyph asks for, as the icon loader hands them over.
QSize deviceSquare(int side, qreal devicePixelRatio) {
  const int pixels = int(std::ceil(side * devicePixelRatio));
  return QSize(pixels, pixels);
}
}  // namespace

namespace Symbols {
void ensureIconTheme() {
  // Without a desktop session (offscreen, a bare X server) Qt picks no theme, or hicolor, which
  // holds none of these names; the Adwaita theme that setup installs stands in then, and it is
  // the fallback under any other theme.
  static const bool once = [] {
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList found = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                        QStandardPaths::LocateDirectory);
    for (const QString& dir : found) {
      if (!paths.contains(dir)) paths.append(dir);
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor")) {
      QIcon::setThemeName(QStringLiteral("Adwaita"));
    } else {
      QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    }
    return true;
  }();
  Q_UNUSED(once);
}

QString themeName(const QString& symbolName) { return table().value(symbolName); }

QIcon fallbackIcon() {
  static const QIcon icon = [] {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(136, 136, 136), 3));
    painter.drawEllipse(QRectF(6, 6, 20, 20));
    painter.end();
    return QIcon(pixmap);
  }();
  return icon;
}

QIcon icon(const QString& symbolName) {
  ensureIconTheme();
  const QString name = themeName(symbolName);
  if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
  const QIcon drawn = drawnIcon(symbolName);
  return drawn.isNull() ? fallbackIcon() : drawn;
}

void prepareGlyph(const QString& symbolName, int pixelSize, qreal devicePixelRatio) {
  ensureIconTheme();
  const QString name = themeName(symbolName);
  // At a fractional ratio the loader rounds its drawing differently.
  if (name.isEmpty() || devicePixelRatio < 1 || devicePixelRatio != std::floor(devicePixelRatio)) return;
  QHash<QString, QFuture<QImage>>& shapes = preparedShapes();
  const QString key = shapeKey(symbolName, pixelSize, devicePixelRatio);
  if (shapes.contains(key)) return;
  // Shapes nobody painted (a button shown and hidden again) are not kept for ever.
  if (shapes.size() >= 256) shapes.clear();
  ShapeRequest request{QIcon::themeSearchPaths(), QIcon::themeName(), name + QStringLiteral("-symbolic"),
                       deviceSquare(std::max(1, pixelSize), devicePixelRatio), QPromise<QImage>()};
  request.promise.start();
  shapes.insert(key, request.promise.future());
  ShapeQueue& queue = shapeQueue();
  bool another = false;
  {
    const std::lock_guard guard(queue.lock);
    queue.waiting.push_back(std::move(request));
    if (queue.working < ShapeQueue::workers) {
      ++queue.working;
      another = true;
    }
  }
  if (!another) return;
  // Nothing waits for a worker itself, only for the shapes it draws.
  const QFuture<void> worker = QtConcurrent::run(HopJitter::around(drawWaitingShapes));
  Q_UNUSED(worker);
}

int waitForPreparedGlyphs() {
  int drawn = 0;
  for (QFuture<QImage>& shape : preparedShapes()) {
    shape.waitForFinished();
    if (!shape.result().isNull()) ++drawn;
  }
  return drawn;
}

QPixmap glyph(const QString& symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio) {
  ensureIconTheme();
  // Kept: buttons draw their glyph at every painting, and each theme look-up reads and parses the
  // icon's file again, which the first drawing of the window waits for. The few sizes and colours
  // the views use make a small set; a change of theme or look asks for other keys.
  static QHash<QString, QPixmap> drawn;
  const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                          .arg(symbolName)
                          .arg(pixelSize)
                          .arg(color.rgba(), 0, 16)
                          .arg(devicePixelRatio)
                          .arg(QIcon::themeName());
  if (const auto found = drawn.constFind(key); found != drawn.cend()) return *found;
  if (drawn.size() >= 2048) drawn.clear();
  const QPixmap made = tintedGlyph(symbolName, pixelSize, color, devicePixelRatio);
  drawn.insert(key, made);
  return made;
}
}  // namespace Symbols

namespace {
QPixmap tintedGlyph(const QString& symbolName, int pixelSize, const QColor& color, qreal devicePixelRatio) {
  const int side = std::max(1, pixelSize);
  QImage image;
  QHash<QString, QFuture<QImage>>& shapes = preparedShapes();
  if (const auto prepared = shapes.find(shapeKey(symbolName, pixelSize, devicePixelRatio)); prepared != shapes.end()) {
    // One still being drawn is not waited for: drawing it here is as quick.
    if (prepared->isFinished()) image = prepared->result();
    shapes.erase(prepared);
  }
  if (image.isNull()) {
    const QString name = Symbols::themeName(symbolName);
    QIcon source;
    // The one-colour variant keeps its inner marks once tinted; a full-colour icon becomes a silhouette.
    if (!name.isEmpty()) {
      const QString symbolic = name + QStringLiteral("-symbolic");
      if (QIcon::hasThemeIcon(symbolic)) {
        source = QIcon::fromTheme(symbolic);
      } else if (QIcon::hasThemeIcon(name)) {
        source = QIcon::fromTheme(name);
      }
    }
    if (source.isNull()) source = drawnIcon(symbolName);
    if (source.isNull()) source = Symbols::fallbackIcon();
    image = source.pixmap(QSize(side, side), devicePixelRatio)
                .toImage()
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), color);
  painter.end();
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  return pixmap;
}
}  // namespace
