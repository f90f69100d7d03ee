// Bridge script of the web document view, reporting half: the page's viewport and selection go
// to the application as the messages "tarnwickViewport" and "tarnwickSelection", the links the
// reader clicks or points at as "tarnwickLink" and "tarnwickLinkHover", and the blocks a long
// page shown a window at a time wants as "tarnwickBlocks".
//
// It runs in a script world of its own, apart from the page's scripts: the channel to the
// application exists only in this world, so nothing the document contains can reach it or
// forge a message. window.webkit.messageHandlers is defined here over that channel.
(function () {
  'use strict';

  const PREFIX_LIMIT = 500;
  // Messages posted before the channel is up wait here; a page that never connects cannot
  // make the queue grow without bound.
  const QUEUE_LIMIT = 64;

  const queue = [];
  let endpoint = null;

  function send(name, body) {
    if (endpoint) {
      endpoint.receive(name, body);
    } else if (queue.length < QUEUE_LIMIT) {
      queue.push([name, body]);
    }
  }

  if (typeof QWebChannel === 'function' && window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) {
      endpoint = channel.objects.tarnwickBridge || null;
      if (!endpoint) return;
      queue.splice(0).forEach(function (message) { endpoint.receive(message[0], message[1]); });
    });
  }

  function handler(name) {
    return Object.freeze({ postMessage: function (body) { send(name, body); } });
  }
  window.webkit = Object.freeze({
    messageHandlers: Object.freeze({
      tarnwickViewport: handler('tarnwickViewport'),
      tarnwickSelection: handler('tarnwickSelection'),
      tarnwickLink: handler('tarnwickLink'),
      tarnwickLinkHover: handler('tarnwickLinkHover'),
      tarnwickBlocks: handler('tarnwickBlocks'),
    }),
  });

  function clamp01(value) {
    return Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  }

  // A book laid out in pages knows its own pages: the reader page's script answers an event sent
  // to the document (where the reader is) or to an element (where that is) on the root element.
  // Null for any other page.
  function locate(target) {
    if (!document.body || !document.body.hasAttribute('data-tw-pages')) return null;
    const root = document.documentElement;
    root.removeAttribute('data-tw-located-page');
    root.removeAttribute('data-tw-located-ratio');
    (target || document).dispatchEvent(new CustomEvent('tarnwick-locate', { bubbles: true }));
    const page = Number(root.getAttribute('data-tw-located-page'));
    const ratio = root.hasAttribute('data-tw-located-ratio') ? Number(root.getAttribute('data-tw-located-ratio')) : NaN;
    return {
      page: Number.isInteger(page) && page >= 1 ? page : null,
      ratio: Number.isFinite(ratio) ? ratio : null,
    };
  }

  window.tarnwickReportViewport = function () {
    const root = document.scrollingElement || document.documentElement;
    if (!root) return;
    const innerHeight = window.innerHeight;
    const scrollTop = root.scrollTop;
    const scrollHeight = root.scrollHeight;
    const maxScroll = Math.max(0, scrollHeight - innerHeight);
    const scrollRatio = maxScroll > 0 ? scrollTop / maxScroll : 0;
    const centerRatio = scrollHeight > 0 ? (scrollTop + innerHeight / 2) / scrollHeight : 0;
    const report = {
      scrollRatio: clamp01(scrollRatio),
      centerRatio: clamp01(centerRatio),
    };
    const where = locate(null);
    if (where && where.ratio !== null) report.scrollRatio = clamp01(where.ratio);
    if (where && where.page !== null) report.page = where.page;
    window.webkit.messageHandlers.tarnwickViewport.postMessage(report);
  };

  // At most one run of `work` per animation frame, however often it is asked for.
  function coalesced(work) {
    let requested = false;
    return function () {
      if (requested) return;
      requested = true;
      window.requestAnimationFrame(function () {
        requested = false;
        work();
      });
    };
  }

  const requestViewportReport = coalesced(window.tarnwickReportViewport);
  window.addEventListener('scroll', requestViewportReport, { passive: true });
  window.addEventListener('resize', requestViewportReport);
  window.addEventListener('load', requestViewportReport);

  function isBackward(selection) {
    if (typeof selection.direction === 'string') return selection.direction === 'backward';
    const anchor = selection.anchorNode;
    const focus = selection.focusNode;
    if (!anchor || !focus) return false;
    if (anchor === focus) return selection.focusOffset < selection.anchorOffset;
    return (anchor.compareDocumentPosition(focus) & Node.DOCUMENT_POSITION_PRECEDING) !== 0;
  }

  // Up to PREFIX_LIMIT characters of the text right before the range's start, read backwards
  // from there only as far as needed, so a selection deep in a long book stays cheap.
  function textBefore(range) {
    const root = document.body || document.documentElement;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const container = range.startContainer;
    const offset = range.startOffset;
    let prefix = '';
    if (container.nodeType === Node.TEXT_NODE) {
      prefix = container.data.slice(0, offset);
      walker.currentNode = container;
    } else {
      // A boundary between child nodes: the text before it ends just before the child at the
      // offset, or with the container's last descendant.
      const after = container.childNodes[offset];
      if (after) {
        walker.currentNode = after;
      } else {
        let last = container;
        while (last.lastChild) last = last.lastChild;
        if (last !== container && last.nodeType === Node.TEXT_NODE) prefix = last.data;
        walker.currentNode = last;
      }
    }
    while (prefix.length < PREFIX_LIMIT) {
      const node = walker.previousNode();
      if (!node) break;
      prefix = node.data + prefix;
    }
    if (prefix.length > PREFIX_LIMIT) {
      prefix = prefix.slice(prefix.length - PREFIX_LIMIT);
      // Never start with half of a surrogate pair.
      const first = prefix.charCodeAt(0);
      if (first >= 0xdc00 && first <= 0xdfff) prefix = prefix.slice(1);
    }
    return prefix;
  }

  function reportSelection() {
    const selection = window.getSelection ? window.getSelection() : null;
    const text = selection ? String(selection) : '';
    const range = selection && selection.rangeCount > 0 ? selection.getRangeAt(0) : null;
    let rect = { x: 0, y: 0, width: 0, height: 0 };
    let lines = null;
    let prefix = '';
    let page = null;
    if (range && text) {
      const start = range.startContainer;
      const element = start.nodeType === Node.ELEMENT_NODE ? start : start.parentElement;
      const where = element ? locate(element) : null;
      if (where) page = where.page;
    }
    if (range) {
      const rects = range.getClientRects();
      if (rects.length > 0) {
        // The line where the drag ended.
        rect = isBackward(selection) ? rects[0] : rects[rects.length - 1];
      } else {
        rect = range.getBoundingClientRect();
      }
      // Every selected line, so that what floats over the selection leaves all of them in view.
      const bounds = range.getBoundingClientRect();
      lines = { top: bounds.top, bottom: bounds.bottom };
      prefix = textBefore(range);
    }
    if (typeof window.tarnwickCaptureSelectionAnchor === 'function') {
      window.tarnwickCaptureSelectionAnchor(selection);
    }
    const report = {
      text: text || '',
      prefix: prefix,
      x: rect.x || 0,
      y: rect.y || 0,
      width: rect.width || 0,
      height: rect.height || 0,
    };
    if (lines) {
      report.top = lines.top || 0;
      report.bottom = lines.bottom || 0;
    }
    // In a book in pages: the logical page the selection starts on.
    if (page !== null) report.page = page;
    window.webkit.messageHandlers.tarnwickSelection.postMessage(report);
  }

  document.addEventListener('selectionchange', coalesced(reportSelection));

  // ---- Blocks of a long page ---------------------------------------------------------------
  // The reader page names the blocks it wants on the root element and says so with an event;
  // the application hands them to the page's own world.
  const BLOCKS_LIMIT = 16;
  document.addEventListener('tarnwick-blocks-wanted', function () {
    const wanted = (document.documentElement.getAttribute('data-tw-wanted-blocks') || '').split(',')
      .map(Number).filter(function (index) { return Number.isInteger(index) && index >= 0; }).slice(0, BLOCKS_LIMIT);
    if (wanted.length > 0) window.webkit.messageHandlers.tarnwickBlocks.postMessage({ blocks: wanted });
  });

  // ---- Links ------------------------------------------------------------------------------
  // The page never follows a link itself: every link the reader clicks goes to the application
  // with its address as the document wrote it, which knows where the document really lives (the
  // page is served from an address of its own), keeps the place left for Back, and opens the
  // target in a tab or in the desktop's own handler.

  const XLINK = 'http://www.w3.org/1999/xlink';

  function linkAt(target) {
    const element = target instanceof Element ? target : target && target.parentElement;
    const link = element ? element.closest('a, area') : null;
    if (!link) return null;
    const href = link.getAttribute('href') || link.getAttributeNS(XLINK, 'href');
    return href ? href : null;
  }

  function followLink(event) {
    if (event.button !== 0 && event.button !== 1) return;
    const href = linkAt(event.target);
    if (href === null) return;
    event.preventDefault();
    event.stopPropagation();
    window.webkit.messageHandlers.tarnwickLink.postMessage({
      href: href,
      newTab: event.button === 1 || event.ctrlKey || event.metaKey,
    });
  }
  window.addEventListener('click', followLink, true);
  window.addEventListener('auxclick', followLink, true);
  // The middle button over a link opens it, rather than starting the engine's own scrolling.
  window.addEventListener('mousedown', function (event) {
    if (event.button === 1 && linkAt(event.target) !== null) event.preventDefault();
  }, true);

  let hoveredLink = '';
  function reportHover(href) {
    if (href === hoveredLink) return;
    hoveredLink = href;
    window.webkit.messageHandlers.tarnwickLinkHover.postMessage({ href: href });
  }
  document.addEventListener('mouseover', function (event) { reportHover(linkAt(event.target) || ''); }, true);
  document.addEventListener('mouseout', function (event) { if (!event.relatedTarget) reportHover(''); }, true);

  // ---- Reflow -------------------------------------------------------------------------------
  // The text at the top of the window stays there when the page flows anew (a zoom, a narrower
  // window). Pages of fixed layout are kept in place by the reader page itself.

  let topPlace = null;

  function scroller() {
    return document.scrollingElement || document.documentElement;
  }

  // Where a caret position stands: the top of its character (or of the element at it).
  function placeTop(place) {
    const node = place.node;
    if (!node.isConnected) return null;
    if (node.nodeType === Node.TEXT_NODE) {
      const range = document.createRange();
      const end = Math.min(place.offset + 1, node.data.length);
      range.setStart(node, Math.min(place.offset, end));
      range.setEnd(node, end);
      const rects = range.getClientRects();
      if (rects.length > 0) return rects[0].top;
      return range.getBoundingClientRect().top;
    }
    return node.getBoundingClientRect().top;
  }

  // The first character found along the top of the window (the text column is centred), else
  // the element there.
  function captureTopPlace() {
    topPlace = null;
    if (!document.body || scroller().scrollTop <= 0 || document.querySelector('.tw-fixed-frame')) return;
    const x = window.innerWidth / 2;
    const candidates = [];
    for (const y of [2, 16, 32, 64]) {
      const range = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
      if (range && range.startContainer.nodeType === Node.TEXT_NODE) {
        candidates.push({ node: range.startContainer, offset: range.startOffset });
      }
    }
    const element = document.elementFromPoint(x, 2);
    if (element && element !== document.body && element !== document.documentElement) {
      candidates.push({ node: element, offset: 0 });
    }
    for (const place of candidates) {
      const top = placeTop(place);
      if (top === null || !Number.isFinite(top)) continue;
      place.top = top;
      topPlace = place;
      return;
    }
  }

  window.addEventListener('scroll', coalesced(captureTopPlace), { passive: true });
  window.addEventListener('load', coalesced(captureTopPlace));
  window.addEventListener('resize', function () {
    const place = topPlace;
    if (!place) return;
    const top = placeTop(place);
    if (top === null || !Number.isFinite(top) || Math.abs(top - place.top) < 1) return;
    window.scrollBy({ top: top - place.top, left: 0, behavior: 'auto' });
  });
})();
