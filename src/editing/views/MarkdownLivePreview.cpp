#include "editing/views/MarkdownLivePreview.h"

#include "app/style/FontToken.h"
#include "app/style/Palette.h"
#include "app/views/controls/PlainLabel.h"
#include "app/views/controls/SymbolGlyph.h"
#include "base/Clock.h"
#include "base/Graphemes.h"
#include "base/HopJitter.h"
#include "platform/markdown/MarkdownTree.h"

#include <QCoroFuture>
#include <QEvent>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace {
constexpr qint64 kLargestImageBytes = 32 * 1024 * 1024;

// Loads only images, and only from regular local files of a bounded size: a Markdown text from
// elsewhere cannot make the preview read a device or a huge file, or reach the network.
class PreviewBrowser : public QTextBrowser {
 public:
  PreviewBrowser(const QUrl& baseURL, QWidget* parent) : QTextBrowser(parent), baseURL_(baseURL) {}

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
}  // namespace

MarkdownLivePreview::MarkdownLivePreview(const QUrl& baseURL, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("markdownLivePreview"));
  setAutoFillBackground(true);
  stack_ = new QStackedLayout(this);
  stack_->setContentsMargins(0, 0, 0, 0);

  browser_ = new PreviewBrowser(baseURL, this);
  browser_->setObjectName(QStringLiteral("markdownPreviewText"));
  browser_->setFrameShape(QFrame::NoFrame);
  browser_->setOpenLinks(false);
  browser_->setOpenExternalLinks(false);
  browser_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  browser_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // A word longer than the line breaks anywhere: laying out a long unbroken run (a pasted hash
  // or data address) word-wrapped only would hold the main thread for minutes.
  browser_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  browser_->document()->setDefaultFont(serifFont(16, false));
  browser_->document()->setDocumentMargin(padding);
  stack_->addWidget(browser_);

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

bool MarkdownLivePreview::isPaused() const { return stack_->currentWidget() == paused_; }

void MarkdownLivePreview::setSource(const QString& source) {
  if (source == source_ && generation_ > 0) return;
  source_ = source;
  restart();
}

void MarkdownLivePreview::restart() {
  const quint64 generation = ++generation_;
  // A text has at least as many code units as characters: only a long one is counted.
  if (source_.size() > characterLimit && graphemeCount(source_) > characterLimit) {
    stack_->setCurrentWidget(paused_);
    return;
  }
  stack_->setCurrentWidget(browser_);
  Clock::shared().schedule(renderDelay, this, [this, generation] {
    if (generation == generation_) convert(generation, source_);
  });
}

QCoro::Task<> MarkdownLivePreview::convert(quint64 generation, QString source) {
  const QPointer<MarkdownLivePreview> self(this);
  emit conversionStarted();
  QFuture<QString> converting = QtConcurrent::run(HopJitter::around(&MarkdownLivePreview::htmlOf), std::move(source));
  QString html = co_await converting;
  // A newer text, or the preview's end, makes this result stale.
  if (!self || generation != generation_) co_return;
  renderedHtml_ = std::move(html);
  browser_->setHtml(renderedHtml_);
  emit rendered();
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
