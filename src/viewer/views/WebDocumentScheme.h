#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>
#include <memory>

class QWebEngineProfile;
class WebPageStream;

// Web documents are served to their web view from memory and from their own folder through an
// address scheme of the application: a page over 2 MB cannot be handed over directly, and a
// document must reach neither the rest of the disk nor another document's folder.
//
// Each loaded document gets an address of its own, "tarnwick-page://<random host>/...": the
// page's own path is its HTML, "/.tarnwick-app/<name>" one of the application's page
// resources, and any other path a regular file below the document's folder (and nothing
// outside it, links followed). A page fetched from the web has no folder: it sits at the path
// of its web address, and its other paths lead back to that site, so its relative images
// still show. Requests that come from another origin than the document's are refused. Every
// other document (a local file, or a page made without an address) loads nothing from the
// network: its page carries a policy that allows only its own address and inline data, and a
// request guard on the profile refuses the rest.
//
// A local page of a site sits at its folder's own path instead ("tarnwick-page://<host>/usr/share/
// doc/.../howto/"), so that what it names with "../" is the file a browser would show for the file
// page. Below its folder it reads any file, as above; elsewhere on the disk only what a page shows
// of itself, asked for as it shows it: a picture (as an image), a stylesheet (as a style) or a
// font (as a font), each a file whose name and content agree on its kind. A script's request for
// anything outside the folder is refused, and a picture from outside it comes wrapped in a drawing
// the engine counts as not the page's own, so a canvas that draws it can no longer be read.
namespace WebDocumentScheme {
inline constexpr char scheme[] = "tarnwick-page";
inline const QString appResourcePrefix = QStringLiteral("/.tarnwick-app/");

// Registers the scheme with the web engine; must run before the first web view is made (main()
// calls it before the application object). Repeated calls do nothing.
void registerScheme();

// The web profile every document view uses: nothing kept on disk, no file access from page
// content, the scheme handler installed. Created on first use, owned by the application.
QWebEngineProfile* profile();

// Makes a document available; returns the address of its page. The base is the document's
// folder (a local file address) or the web address it was fetched from; anything else, or
// none, leaves it without other files. A local `sitePage` reads the disk as a page of a site.
QUrl addDocument(const QByteArray& html, const QUrl& base, bool sitePage = false);
// The same for a page made piece by piece as the web view reads it.
QUrl addDocument(std::shared_ptr<const WebPageStream> page, const QUrl& base);
// Forgets a document added before; its address answers nothing from then on.
void removeDocument(const QUrl& address);
// Runs on the main thread, in `context`, as a page made in pieces is read: the page's address
// and how much of it has been handed to the web view (0 to 1).
QMetaObject::Connection onPageProgress(QObject* context, std::function<void(const QUrl& address, double done)> fn);
}  // namespace WebDocumentScheme

class WebDocumentSchemeHandler : public QWebEngineUrlSchemeHandler {
  Q_OBJECT
 public:
  explicit WebDocumentSchemeHandler(QObject* parent = nullptr) : QWebEngineUrlSchemeHandler(parent) {}

  QUrl addDocument(const QByteArray& html, const QUrl& base, bool sitePage = false);
  QUrl addDocument(std::shared_ptr<const WebPageStream> page, const QUrl& base);
  void removeDocument(const QUrl& address);
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 signals:
  // Emitted from whichever thread the web engine reads the page on.
  void pageProgress(const QUrl& address, double done);

 private:
  struct Entry {
    QByteArray html;
    std::shared_ptr<const WebPageStream> stream;  // instead of html
    QString pagePath;  // where the HTML sits
    QString folder;    // real path of a local document's folder, or empty
    QUrl site;         // scheme and authority of a page fetched from the web, or empty
    bool sitePage = false;  // a local page of a site, at its folder's path (pagePath)
  };
  static void serveSiteFile(QWebEngineUrlRequestJob* job, const Entry& entry, const QString& path);

  QHash<QString, Entry> documents_;  // by host
};
