#include "editing/views/MarkdownLivePreview.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/PlainLabel.h"
#include "app/views/controls/SymbolGlyph.h"
#include "base/Clock.h"
#include "base/Graphemes.h"
#include "base/HopJitter.h"
#include "editing/TextWrapping.h"
#include "editing/views/PreviewTextView.h"
#include "platform/markdown/MarkdownTree.h"

#include <QAbstractTextDocumentLayout>
#include <QCoroFuture>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTextDocument>
#include <QThread>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr qint64 kLargestImageBytes = 32 * 1024 * 1024;

// The preview's document. It loads only images, and only from regular local files of a bounded
// size: a Markdown text from elsewhere cannot make the preview read a device or a huge file, or
// reach the network. Made and laid out off the main thread, then shown.
class PreviewDocument : public QTextDocument {
 public:
  explicit PreviewDocument(const QUrl& baseURL) : baseURL_(baseURL) {}

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    if (type != QTextDocument::ImageResource) return {};
    const QUrl url = baseURL_.resolved(name);
    if (!url.isLocalFile()) return {};
    const QFileInfo file(url.toLocalFile());
    if (!file.isFile() || file.size() > kLargestImageBytes) return {};
    const QImage image(file.filePath());
    return image.isNull() ? QVariant() : QVariant(image);
  }

 private:
  QUrl baseURL_;
};

// A conversion's result: the HTML and the document made of it, already laid out at the width it
// is shown at and living on the main thread. The document goes with the last copy unless the
// preview has taken it.
struct PreparedPreview {
  QString html;
  std::shared_ptr<QTextDocument> document;
};

struct PreviewLook {
  QUrl baseURL;
  QFont font;
  QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere;
  qreal width = 0;
  QThread* home = nullptr;
};

PreparedPreview preparePreview(const QString& markdown, const PreviewLook& look) {
  PreparedPreview prepared;
  prepared.html = MarkdownLivePreview::htmlOf(markdown);
  auto* made = new PreviewDocument(look.baseURL);
  // Taken by the preview, it is the preview's to delete; the last copy of this result may go after
  // the preview and its document (a future's result outlives the wait on it), so the copy asks
  // through a guard rather than the document itself.
  prepared.document = std::shared_ptr<QTextDocument>(made, [guard = QPointer<QTextDocument>(made)](QTextDocument*) {
    if (guard && !guard->parent()) delete guard.data();
  });
  QTextDocument& document = *prepared.document;
  document.setDefaultFont(look.font);
  document.setDocumentMargin(MarkdownLivePreview::padding);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(look.wrap);
  document.setDefaultTextOption(option);
  document.setHtml(prepared.html);
  document.setPageSize(QSizeF(look.width, -1));
  // The whole layout, here: the main thread only draws it.
  (void)document.documentLayout()->documentSize();
  document.moveToThread(look.home);
  return prepared;
}
}  // namespace

MarkdownLivePreview::MarkdownLivePreview(const QUrl& baseURL, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("markdownLivePreview"));
  setAutoFillBackground(true);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  baseURL_ = baseURL;
  textView_ = new PreviewTextView(this);
  textView_->setObjectName(QStringLiteral("markdownPreviewText"));
  textView_->setFrameShape(QFrame::NoFrame);
  textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A new width is laid out anew, off the main thread like every layout of the preview.
  connect(textView_, &PreviewTextView::linkActivated, this, &MarkdownLivePreview::follow);
  connect(textView_, &PreviewTextView::layoutWidthChanged, this, [this] {
    // A conversion on its way is let finish: it shows, finds the width changed and asks again.
    if (generation_ > 0 && shownGeneration_ == generation_ && !isPaused()) restart(relayoutDelay);
  });
  stack_->addWidget(textView_);

  paused_ = new QWidget(this);
  paused_->setObjectName(QStringLiteral("markdownPreviewPaused"));
  auto* column = new QVBoxLayout(paused_);
  column->setContentsMargins(padding, padding, padding, padding);
  column->setSpacing(10);
  column->addStretch(1);
  auto* symbol = new SymbolGlyph(QStringLiteral("doc.text.magnifyingglass"), FontToken::make(30, QFont::Normal),
                                 Palette::mutedInk(), paused_);
  column->addWidget(symbol, 0, Qt::AlignHCenter);
  QLabel* title = makePlainLabel(QStringLiteral("Preview paused for this large document"), FontToken::ui15(),
                                 Palette::ink(), "pausedTitle", paused_);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* description = makePlainLabel(
      QStringLiteral("Source editing remains responsive. Save and return to reading for the fully rendered document."),
      FontToken::ui12(), Palette::mutedInk(), "pausedDescription", paused_);
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  column->addWidget(description);
  column->addStretch(1);
  stack_->addWidget(paused_);
  applyColours();
}

MarkdownLivePreview::~MarkdownLivePreview() = default;

QString MarkdownLivePreview::htmlOf(const QString& markdown) {
  MarkdownTree::HtmlOptions options;
  options.asides = false;
  options.headingIds = false;
  options.rawHtml = false;
  return MarkdownTree::parse(markdown).html(options);
}

void MarkdownLivePreview::follow(const QString& href, bool newTab) {
  if (!href.startsWith(QLatin1Char('#'))) {
    emit linkActivated(href, baseURL_, newTab);
    return;
  }
  // "#name" names a heading by the id the reading view gives it; the preview has the same
  // headings in the same order.
  const QString name = QUrl::fromPercentEncoding(href.mid(1).toUtf8());
  const QList<MarkdownHeading> headings = MarkdownTree::parse(source_).headings();
  for (qsizetype i = 0; i < headings.size(); ++i) {
    if (headings[i].anchor == name) {
      textView_->showHeading(int(i));
      return;
    }
  }
}

bool MarkdownLivePreview::isPaused() const { return stack_->currentWidget() == paused_; }

void MarkdownLivePreview::setSource(const QString& source) {
  if (source == source_ && generation_ > 0) return;
  source_ = source;
  restart();
}

void MarkdownLivePreview::restart(std::chrono::milliseconds delay) {
  const quint64 generation = ++generation_;
  // A text has at least as many code units as characters: only a long one is counted.
  if (source_.size() > characterLimit && graphemeCount(source_) > characterLimit) {
    stack_->setCurrentWidget(paused_);
    return;
  }
  stack_->setCurrentWidget(textView_);
  Clock::shared().schedule(delay, this, [this, generation] {
    if (generation == generation_) convert(generation, source_);
  });
}

QCoro::Task<> MarkdownLivePreview::convert(quint64 generation, QString source) {
  const QPointer<MarkdownLivePreview> self(this);
  emit conversionStarted();
  PreviewLook look;
  look.baseURL = baseURL_;
  look.font = serifFont(16, false);
  // Lines break at words unless an unbroken run would make that slow.
  look.wrap = TextWrapping::wrapModeFor(source);
  look.width = textView_->layoutWidth();
  look.home = thread();
  QFuture<PreparedPreview> preparing = QtConcurrent::run(HopJitter::around(&preparePreview), std::move(source), look);
  PreparedPreview prepared = co_await preparing;
  // A newer text, or the preview's end, makes this result stale.
  if (!self || generation != generation_) co_return;
  shownGeneration_ = generation;
  display(std::move(prepared.html), *prepared.document);
  emit rendered();
}

void MarkdownLivePreview::display(QString html, QTextDocument& document) {
  renderedHtml_ = std::move(html);
  document.setParent(this);
  textView_->setDocument(&document);
  QTextDocument* previous = shownDocument_;
  shownDocument_ = &document;
  delete previous;
}

void MarkdownLivePreview::applyColours() {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Palette::paper().current());
  colours.setColor(QPalette::Base, Palette::paper().current());
  colours.setColor(QPalette::Text, Palette::ink().current());
  setPalette(colours);
}

void MarkdownLivePreview::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange) applyColours();
}
