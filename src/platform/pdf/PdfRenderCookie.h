#pragma once

#include <memory>

// Stops a render under way: the thread that asked for it cancels, the drawing thread notices
// between two drawing steps and gives up. One cookie per render; share it between the two
// threads (for example through a shared_ptr).
class PdfRenderCookie {
 public:
  PdfRenderCookie();
  ~PdfRenderCookie();
  PdfRenderCookie(const PdfRenderCookie&) = delete;
  PdfRenderCookie& operator=(const PdfRenderCookie&) = delete;

  // Any thread. A render that has not started yet does not start. Const: it only raises the
  // engine's flag, which a budget watching the cookie raises too (PdfWorkBudget).
  void cancel() const;
  bool isCancelled() const;

  // While it lives, cancelling `leader` cancels `follower` too (at once if the leader is
  // cancelled already): one render's cancellation reaches the engine's runs that serve it, each
  // of which reads a cookie of its own. The follower outlives the link.
  class Link {
   public:
    Link(const PdfRenderCookie* leader, const PdfRenderCookie& follower);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

   private:
    const PdfRenderCookie* leader_;
    const PdfRenderCookie& follower_;
  };

 private:
  friend class PdfPage;
  friend struct PdfCookieAccess;
  struct Engine;
  // The engine's own record, which it reads while drawing.
  Engine& engine() const { return *engine_; }

  std::unique_ptr<Engine> engine_;
};
