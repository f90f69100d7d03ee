#include "viewer/views/WebDocumentScheme.h"

#include "documents/ReaderPage.h"
#include "documents/WebDocumentFiles.h"
#include "documents/WebPageStream.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QMutex>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include <algorithm>
#include <cstring>
#include <vector>

Q_LOGGING_CATEGORY(lcWebDocumentRequests, "tarnwick.web.requests", QtWarningMsg)

namespace {

// The documents whose pages may load from the network: those fetched from a web address, by
// the host of their page address. The request guard reads it on the engine's request thread.
struct RemoteAllowance {
  QMutex mutex;
  QSet<QString> hosts;
  QSet<QString> reported;  // pages whose refusals were logged once
};

RemoteAllowance& remoteAllowance() {
  static RemoteAllowance allowance;
  return allowance;
}

// The local pages of sites, by host: the path of the folder each sits in, ending in "/". The
// request guard reads it on the engine's request thread.
struct SitePages {
  QMutex mutex;
  QHash<QString, QString> folders;
};

SitePages& sitePages() {
  static SitePages pages;
  return pages;
}

// Whether a page of a site asks for a file outside its folder as a page shows such a file: a
// picture, a stylesheet or a font. A script's request, a frame, an object, a worker or a medium
// is refused.
bool withinSitePageRules(const QWebEngineUrlRequestInfo& info) {
  const QUrl url = info.requestUrl();
  SitePages& pages = sitePages();
  QMutexLocker lock(&pages.mutex);
  const auto folder = pages.folders.constFind(url.host());
  if (folder == pages.folders.constEnd()) return true;  // no page of a site: its handler decides
  const QString path = url.path(QUrl::FullyDecoded);
  if (path.startsWith(*folder) || path.startsWith(WebDocumentScheme::appResourcePrefix)) return true;
  const auto type = info.resourceType();
  return type == QWebEngineUrlRequestInfo::ResourceTypeImage ||
         type == QWebEngineUrlRequestInfo::ResourceTypeStylesheet ||
         type == QWebEngineUrlRequestInfo::ResourceTypeFontResource;
}

// The second wall behind each page's policy: a page of a document that did not come from the
// web loads nothing but its own address and inline data, so a missing policy line cannot let
// a request out.
class LocalDocumentRequestGuard : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl page = info.firstPartyUrl();
    if (page.scheme() != QLatin1String(WebDocumentScheme::scheme)) return;
    const QString scheme = info.requestUrl().scheme();
    if (scheme == QLatin1String(WebDocumentScheme::scheme)) {
      if (!withinSitePageRules(info)) info.block(true);
      return;
    }
    if (scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about")) {
      return;
    }
    RemoteAllowance& allowance = remoteAllowance();
    QMutexLocker lock(&allowance.mutex);
    if (allowance.hosts.contains(page.host())) return;
    info.block(true);
    if (!allowance.reported.contains(page.host())) {
      allowance.reported.insert(page.host());
      qCDebug(lcWebDocumentRequests) << "a local document's page asked for remote resources; refused";
    }
  }
};

WebDocumentSchemeHandler* handlerOf(QWebEngineProfile* profile) {
  return qobject_cast<WebDocumentSchemeHandler*>(
      const_cast<QWebEngineUrlSchemeHandler*>(profile->urlSchemeHandler(WebDocumentScheme::scheme)));
}

// Hands a page made in pieces to the web engine as it reads, making each piece when the reading
// reaches it and keeping only that one, so the whole page is never held. Its length is known
// from the start, as a file's is. The engine may read it on a thread of its own.
class PageStreamDevice : public QIODevice {
 public:
  PageStreamDevice(std::shared_ptr<const WebPageStream> page, bool localResourcesOnly,
                   std::function<void(double)> progress, QObject* parent)
      : QIODevice(parent), page_(std::move(page)), progress_(std::move(progress)) {
    // The first piece holds the head, where a local document's policy goes.
    head_ = page_->piece(0);
    if (localResourcesOnly) head_ = ReaderPage::withLocalResourcesOnly(head_);
    starts_ = {0, head_.size()};
    for (int i = 1; i < page_->pieceCount(); ++i) starts_.push_back(starts_.back() + page_->pieceSize(i));
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  qint64 size() const override { return starts_.back(); }

 protected:
  qint64 readData(char* data, qint64 most) override {
    qint64 at = pos();
    qint64 given = 0;
    while (given < most && at < size()) {
      const auto index = int(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin()) - 1;
      if (index != heldIndex_) {
        held_ = index == 0 ? head_ : page_->piece(index);
        heldIndex_ = index;
        if (progress_) progress_(double(starts_[size_t(index) + 1]) / double(size()));
      }
      const qint64 taken = std::min<qint64>(most - given, held_.size() - (at - starts_[size_t(index)]));
      // A piece shorter than it said: the rest stays unread rather than wrong.
      if (taken <= 0) break;
      std::memcpy(data + given, held_.constData() + (at - starts_[size_t(index)]), size_t(taken));
      given += taken;
      at += taken;
    }
    return given > 0 || at >= size() ? given : -1;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  const std::shared_ptr<const WebPageStream> page_;
  const std::function<void(double)> progress_;
  QByteArray head_;
  std::vector<qint64> starts_;  // where each piece starts, then the end
  QByteArray held_;
  int heldIndex_ = -1;
};

QByteArray mimeTypeOf(const QString& path) {
  static const QMimeDatabase database;
  const QString name = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
  // Never let a file of the folder pass for a page of its own.
  if (name == QLatin1String("text/html") || name == QLatin1String("application/xhtml+xml")) return "text/plain";
  return name.toUtf8();
}

// A picture from outside a page's folder, as a drawing of it at its own size. The drawing holds an
// (empty) foreign object, which makes the engine count it as not of the page's origin: a canvas it
// is drawn on can no longer be read, as a browser keeps another origin's pictures. The picture
// itself goes inside as inline data, so the drawing asks for nothing more.
QByteArray unreadablePicture(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.readAll();
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  const QByteArray box = size.isValid() && !size.isEmpty()
                             ? QByteArray(" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\"")
                                   .replace("%1", QByteArray::number(size.width()))
                                   .replace("%2", QByteArray::number(size.height()))
                             : QByteArray();
  return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + box + "><foreignObject width=\"0\" height=\"0\"/>" +
         "<image width=\"100%\" height=\"100%\" href=\"data:" + mimeTypeOf(path) + ";base64," + bytes.toBase64() +
         "\"/></svg>";
}
}  // namespace

namespace WebDocumentScheme {

void registerScheme() {
  if (QWebEngineUrlScheme::schemeByName(scheme).name() == scheme) return;
  QWebEngineUrlScheme page(scheme);
  page.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  page.setDefaultPort(QWebEngineUrlScheme::PortUnspecified);
  page.setFlags(QWebEngineUrlScheme::SecureScheme);
  QWebEngineUrlScheme::registerScheme(page);
}

QWebEngineProfile* profile() {
  static QPointer<QWebEngineProfile> shared;
  if (shared) return shared;
  registerScheme();
  // No storage name: nothing of a document's page is written to disk.
  shared = new QWebEngineProfile(qApp);
  shared->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  shared->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineSettings* settings = shared->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
  settings->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
  settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
  shared->installUrlSchemeHandler(scheme, new WebDocumentSchemeHandler(shared));
  shared->setUrlRequestInterceptor(new LocalDocumentRequestGuard(shared));
  return shared;
}

QUrl addDocument(const QByteArray& html, const QUrl& base, bool sitePage) {
  return handlerOf(profile())->addDocument(html, base, sitePage);
}

QUrl addDocument(std::shared_ptr<const WebPageStream> page, const QUrl& base) {
  return handlerOf(profile())->addDocument(std::move(page), base);
}

void removeDocument(const QUrl& address) {
  if (WebDocumentSchemeHandler* handler = handlerOf(profile())) handler->removeDocument(address);
}

QMetaObject::Connection onPageProgress(QObject* context, std::function<void(const QUrl& address, double done)> fn) {
  return QObject::connect(handlerOf(profile()), &WebDocumentSchemeHandler::pageProgress, context, std::move(fn),
                          Qt::QueuedConnection);
}

}  // namespace WebDocumentScheme

QUrl WebDocumentSchemeHandler::addDocument(std::shared_ptr<const WebPageStream> page, const QUrl& base) {
  // Made without its page, then given it: the policy goes into the head as it is read.
  const QUrl address = addDocument(QByteArray(), base);
  documents_[address.host()].stream = std::move(page);
  return address;
}

QUrl WebDocumentSchemeHandler::addDocument(const QByteArray& html, const QUrl& base, bool sitePage) {
  Entry entry{html, {}, QStringLiteral("/"), {}, {}, false};
  if (base.isLocalFile()) {
    entry.folder = WebDocumentFiles::canonicalFolder(base.toLocalFile());
    // The folder as the page names it, links not followed, as a file page's "../" goes up.
    entry.sitePage = sitePage && !entry.folder.isEmpty();
    if (entry.sitePage) {
      entry.pagePath = QDir::cleanPath(base.toLocalFile());
      if (!entry.pagePath.endsWith(QLatin1Char('/'))) entry.pagePath += QLatin1Char('/');
    }
  } else if ((base.scheme() == QLatin1String("https") || base.scheme() == QLatin1String("http")) &&
             !base.host().isEmpty()) {
    entry.site = base.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    const QString path = base.path(QUrl::FullyEncoded);
    if (path.startsWith(QLatin1Char('/'))) entry.pagePath = path;
  }
  // An address nobody can guess, so no page can aim at another document's files.
  const QString host = QStringLiteral("d") + QUuid::createUuid().toString(QUuid::Id128);
  if (entry.site.isEmpty()) {
    entry.html = ReaderPage::withLocalResourcesOnly(entry.html);
  } else {
    RemoteAllowance& allowance = remoteAllowance();
    QMutexLocker lock(&allowance.mutex);
    allowance.hosts.insert(host);
  }
  QUrl address;
  address.setScheme(QString::fromLatin1(WebDocumentScheme::scheme));
  address.setHost(host);
  address.setPath(entry.pagePath, entry.sitePage ? QUrl::DecodedMode : QUrl::TolerantMode);
  if (entry.sitePage) {
    SitePages& pages = sitePages();
    QMutexLocker lock(&pages.mutex);
    pages.folders.insert(host, entry.pagePath);
  }
  documents_.insert(host, std::move(entry));
  return address;
}

void WebDocumentSchemeHandler::removeDocument(const QUrl& address) {
  documents_.remove(address.host());
  {
    SitePages& pages = sitePages();
    QMutexLocker lock(&pages.mutex);
    pages.folders.remove(address.host());
  }
  RemoteAllowance& allowance = remoteAllowance();
  QMutexLocker lock(&allowance.mutex);
  allowance.hosts.remove(address.host());
  allowance.reported.remove(address.host());
}

void WebDocumentSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QUrl url = job->requestUrl();
  const auto entry = documents_.constFind(url.host());
  if (entry == documents_.constEnd()) {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  // Only the document's own page may ask for its files; the engine itself (the page load)
  // comes without an origin.
  const QUrl initiator = job->initiator();
  const bool ownOrigin =
      initiator.scheme() == QLatin1String(WebDocumentScheme::scheme) && initiator.host() == url.host();
  const bool fromEngine = initiator.isEmpty() || initiator.toString() == QLatin1String("null");
  if ((!ownOrigin && !fromEngine) || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }

  const QString path = url.path(QUrl::FullyDecoded);
  if (url.path(QUrl::FullyEncoded) == entry->pagePath || path == entry->pagePath) {
    if (entry->stream) {
      const QPointer<WebDocumentSchemeHandler> self(this);
      const QUrl address = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
      job->reply("text/html;charset=utf-8", new PageStreamDevice(
                                                entry->stream, entry->site.isEmpty(),
                                                [self, address](double done) {
                                                  if (self) emit self->pageProgress(address, done);
                                                },
                                                job));
      return;
    }
    auto* page = new QBuffer(job);
    page->setData(entry->html);
    page->open(QIODevice::ReadOnly);
    job->reply("text/html;charset=utf-8", page);
    return;
  }
  if (fromEngine) {
    // Files are parts of the page, never navigated to on their own.
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (entry->sitePage && !path.startsWith(WebDocumentScheme::appResourcePrefix)) {
    serveSiteFile(job, *entry, path);
    return;
  }
  if (!entry->site.isEmpty() && !path.startsWith(WebDocumentScheme::appResourcePrefix)) {
    // Back to the site the page came from, as the page's own links meant.
    QUrl remote = entry->site;
    remote.setPath(url.path(QUrl::FullyEncoded), QUrl::StrictMode);
    remote.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
    job->redirect(remote);
    return;
  }
  const Result<QString> file =
      path.startsWith(WebDocumentScheme::appResourcePrefix)
          ? WebDocumentFiles::resolveResource(path.mid(WebDocumentScheme::appResourcePrefix.size()))
          : WebDocumentFiles::resolve(entry->folder, path.mid(1));
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  auto* device = new QFile(*file, job);
  if (!device->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply(mimeTypeOf(*file), device);
}

void WebDocumentSchemeHandler::serveSiteFile(QWebEngineUrlRequestJob* job, const Entry& entry, const QString& path) {
  const Result<WebDocumentFiles::SiteFile> file = WebDocumentFiles::resolveForSite(entry.folder, path);
  if (!file) {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (!file->inFolder && file->kind == WebDocumentFiles::ShownKind::picture) {
    auto* picture = new QBuffer(job);
    picture->setData(unreadablePicture(file->path));
    if (picture->data().isEmpty() || !picture->open(QIODevice::ReadOnly)) {
      job->fail(QWebEngineUrlRequestJob::RequestFailed);
      return;
    }
    job->reply("image/svg+xml", picture);
    return;
  }
  auto* device = new QFile(file->path, job);
  if (!device->open(QIODevice::ReadOnly)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  job->reply(mimeTypeOf(file->path), device);
}
