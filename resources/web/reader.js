// Reader page script: math typesetting, the ready flag, books in pages, long documents shown a
// window at a time and in-page find.
// It is inlined into every reader page's head, so it must never contain a closing script
// or style tag in its text.
(function () {
  'use strict';

  const IMAGE_WAIT_MS = 2500;
  const MATCH_CLASS = 'tarnwick-find-match';
  const CURRENT_CLASS = 'tarnwick-find-current';
  // Text under these is never marked: not shown as text (script, style, templates), code,
  // typeset math (its hidden copy would give invisible matches) and read-along marks.
  const SKIPPED = 'script, style, noscript, template, textarea, code, .katex, mark.tarnwick-karaoke-word';
  // Elements that flow within a line; any other element starts a block of its own, and a
  // phrase is matched across the inline elements of one block.
  const INLINE = new Set(['A', 'ABBR', 'B', 'BDI', 'BDO', 'CITE', 'DATA', 'DEL', 'DFN', 'EM', 'FONT', 'I', 'INS',
    'KBD', 'LABEL', 'MARK', 'Q', 'RP', 'RT', 'RUBY', 'S', 'SAMP', 'SMALL', 'SPAN', 'STRONG', 'SUB', 'SUP',
    'TIME', 'U', 'VAR', 'WBR']);

  window.__tarnwickReady = false;

  // Waits for the fonts and for every image (each at most IMAGE_WAIT_MS), then sets the
  // ready flag. Resolves to true.
  window.tarnwickFinish = function () {
    const fonts = document.fonts && document.fonts.ready
      ? document.fonts.ready.catch(function () {})
      : Promise.resolve();
    const images = Array.prototype.map.call(document.images || [], function (image) {
      if (image.complete) return Promise.resolve();
      return new Promise(function (resolve) {
        image.addEventListener('load', resolve, { once: true });
        image.addEventListener('error', resolve, { once: true });
        setTimeout(resolve, IMAGE_WAIT_MS);
      });
    });
    return Promise.all([fonts].concat(images)).then(function () {
      window.__tarnwickReady = true;
      return true;
    });
  };

  function decodeBase64Text(base64) {
    const binary = atob(base64.replace(/\s+/g, ''));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder('utf-8').decode(bytes);
  }

  // Typesets every math element from its Base64 TeX; an element that fails keeps its
  // fallback text.
  window.tarnwickRenderMath = function () {
    if (window.katex) {
      document.querySelectorAll('.tw-math').forEach(function (element) {
        const encoded = element.getAttribute('data-tex');
        if (encoded === null) return;
        try {
          window.katex.render(decodeBase64Text(encoded), element, {
            displayMode: element.classList.contains('tw-math-display'),
            throwOnError: false,
            strict: 'ignore',
            trust: false,
          });
        } catch (error) {
          // Bad Base64 or TeX: the element keeps what it showed.
        }
      });
    }
    return window.tarnwickFinish();
  };

  // An image that cannot load (a local document's remote image is refused) gives no broken
  // frame: it makes way for its alternative text, drawn by the stylesheet so that the page's
  // text, which find, selection and read-along walk, stays as the document wrote it.
  window.addEventListener('error', function (event) {
    const image = event.target;
    if (!(image instanceof HTMLImageElement) || image.dataset.tarnwickBroken) return;
    image.dataset.tarnwickBroken = '1';
    image.style.display = 'none';
    const alt = (image.getAttribute('alt') || '').trim();
    if (!alt) return;
    const label = document.createElement('span');
    label.className = 'tarnwick-image-alt';
    label.setAttribute('data-alt', alt);
    image.after(label);
  }, true);

  window.addEventListener('load', function () {
    if (window.katex) window.tarnwickRenderMath();
    else window.tarnwickFinish();
  });

  // A book's vertical section scrolls sideways inside the page: the wheel turning down moves
  // on through its columns (leftwards in vertical-rl) until its end, then the page scrolls on.
  window.addEventListener('wheel', function (event) {
    if (event.ctrlKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
    const box = event.target instanceof Element ? event.target.closest('.tw-vertical-rl, .tw-vertical-lr') : null;
    if (!box || box.scrollWidth <= box.clientWidth) return;
    const before = box.scrollLeft;
    const step = event.deltaMode === 1 ? event.deltaY * 40 : event.deltaMode === 2 ? event.deltaY * box.clientWidth
      : event.deltaY;
    box.scrollLeft += box.classList.contains('tw-vertical-rl') ? -step : step;
    if (box.scrollLeft !== before) event.preventDefault();
  }, { passive: false });

  // ---- Books in pages ----------------------------------------------------------------
  // A book laid out in pages (its body carries data-tw-pages, the number of logical pages): its
  // fixed-layout pages stand in frames, arranged in rows (a two-page spread, or one page) for the
  // window's shape and scaled to fit the window times the reader's zoom; its reflowable items may
  // be shown one at a time. Every frame and reflowable item says which logical pages it holds
  // (data-tw-first-page, data-tw-page-count), so the page can tell which page is on screen, go to
  // a page and turn pages itself.

  const ROW_GAP = 12;
  let pageZoom = 1;
  let arrangedLandscape = null;
  let pageMarks = null;

  function isBook() {
    return !!document.body && document.body.hasAttribute('data-tw-pages');
  }
  function bookPageCount() {
    return Math.max(Number(document.body.getAttribute('data-tw-pages')) || 0, 0);
  }
  function oneAtATime() {
    return !!document.body && document.body.classList.contains('tw-one-at-a-time');
  }
  // rendition:flow paginated: a reflowable item is read a screen at a time, each turn a whole
  // window on, not a scroll.
  function paginated() {
    return !!document.body && document.body.classList.contains('tw-paginated');
  }
  function firstPageOf(element) {
    return Number(element.getAttribute('data-tw-first-page')) || 0;
  }
  function pageCountOf(element) {
    return Number(element.getAttribute('data-tw-page-count')) || 0;
  }
  // The frames and reflowable items that hold pages, in reading order.
  function marks() {
    if (!pageMarks) {
      pageMarks = Array.prototype.filter.call(document.querySelectorAll('[data-tw-first-page]'), function (mark) {
        return pageCountOf(mark) > 0;
      });
    }
    return pageMarks;
  }
  function units() {
    return Array.prototype.slice.call(document.querySelectorAll('body > .tw-unit'));
  }
  function scroller() {
    return document.scrollingElement || document.documentElement;
  }
  function maxScroll() {
    return Math.max(0, scroller().scrollHeight - window.innerHeight);
  }

  function rightToLeft() {
    return document.body.classList.contains('tw-progression-rtl');
  }
  function continuous() {
    return document.body.classList.contains('tw-continuous');
  }

  // Rows for the window's shape: a page whose role is "first" opens a row its "second" joins; a
  // page standing alone on its side of a spread has a blank page of its size on the other side.
  // A reflowable item that asks for a side takes that half of the window while spreads are shown.
  function arrange() {
    const landscape = window.innerWidth > window.innerHeight;
    if (landscape === arrangedLandscape) return;
    arrangedLandscape = landscape;
    const key = landscape ? 'data-tw-landscape' : 'data-tw-portrait';
    document.querySelectorAll('.tw-fixed-run').forEach(function (run) {
      const rows = [];
      let open = null;
      run.querySelectorAll('.tw-fixed-frame').forEach(function (frame) {
        const role = continuous() ? 'single' : frame.getAttribute(key) || 'single';
        frame.setAttribute('data-tw-role', role);
        if (role === 'second' && open) {
          open.appendChild(frame);
          open = null;
          return;
        }
        const row = document.createElement('div');
        row.className = 'tw-fixed-row';
        row.appendChild(frame);
        if (role === 'alone') {
          const blank = document.createElement('div');
          blank.className = 'tw-fixed-blank';
          // The row runs right to left in a right-to-left book.
          const onLeft = frame.getAttribute('data-tw-side') === 'left';
          if (onLeft === rightToLeft()) row.insertBefore(blank, frame);
          else row.appendChild(blank);
        }
        rows.push(row);
        open = role === 'first' ? row : null;
      });
      run.replaceChildren.apply(run, rows);
    });
    document.querySelectorAll('.tw-flow-unit[' + key + '-side]').forEach(function (unit) {
      const side = continuous() ? '' : unit.getAttribute(key + '-side');
      if (side) unit.setAttribute('data-tw-placed', side);
      else unit.removeAttribute('data-tw-placed');
    });
  }

  // The page's own size; a dimension its viewport gave as the device's is the reading area's.
  function pageSize(frame, area) {
    const w = Number(frame.getAttribute('data-tw-width')) || 0;
    const h = Number(frame.getAttribute('data-tw-height')) || 0;
    return [w > 0 ? w : area[0], h > 0 ? h : area[1]];
  }

  // Each row scaled as a whole to the window less its margins, times the reader's zoom: a
  // spread's pages share one scale, and a page of a spread shown without its partner takes half
  // the width, like its neighbours. In a scrolled-continuous book every page is scaled to the
  // column's width instead, and the pages meet.
  function fit() {
    const roll = continuous();
    const area = roll ? [document.body.clientWidth, window.innerHeight]
      : [Math.max(document.documentElement.clientWidth * pageZoom - 2 * ROW_GAP, 40),
        Math.max(window.innerHeight * pageZoom - 2 * ROW_GAP, 40)];
    document.querySelectorAll('.tw-fixed-row').forEach(function (row) {
      const frames = Array.prototype.filter.call(row.children, function (child) {
        return child.classList.contains('tw-fixed-frame');
      });
      let rowWidth = 0;
      let rowHeight = 0;
      const sizes = frames.map(function (frame) {
        const size = pageSize(frame, area);
        rowWidth += frame.getAttribute('data-tw-role') === 'alone' ? 2 * size[0] : size[0];
        rowHeight = Math.max(rowHeight, size[1]);
        return size;
      });
      // The column is the body's, which the page's zoom already scales.
      const scale = roll ? area[0] / rowWidth : Math.min(area[0] / rowWidth, area[1] / rowHeight);
      frames.forEach(function (frame, index) {
        const w = sizes[index][0];
        const h = sizes[index][1];
        frame.style.width = (w * scale) + 'px';
        frame.style.height = (h * scale) + 'px';
        frame.style.setProperty('--tw-scale', String(scale));
        if (frame.getAttribute('data-tw-width') === '0' || frame.getAttribute('data-tw-height') === '0') {
          // A page as large as the reading area learns its size, and its viewport units, only here.
          frame.style.setProperty('--tw-page-width', w + 'px');
          frame.style.setProperty('--tw-page-height', h + 'px');
          frame.style.setProperty('--tw-vw', (w / 100) + 'px');
          frame.style.setProperty('--tw-vh', (h / 100) + 'px');
          frame.style.setProperty('--tw-vmin', (Math.min(w, h) / 100) + 'px');
          frame.style.setProperty('--tw-vmax', (Math.max(w, h) / 100) + 'px');
        }
        const blank = frame.getAttribute('data-tw-role') === 'alone' &&
          (frame.nextElementSibling || frame.previousElementSibling);
        if (blank && blank.classList.contains('tw-fixed-blank')) {
          blank.style.width = frame.style.width;
          blank.style.height = frame.style.height;
        }
      });
    });
  }

  // A document's own background fills its window: the root's, else its body's.
  function fillWindow(frame) {
    const viewport = frame.querySelector(':scope > .tw-fixed-viewport');
    const root = viewport && viewport.querySelector(':scope > .tw-fixed-page');
    if (!root) return;
    const body = root.querySelector(':scope > .tw-chapter-body');
    const painted = [root, body].map(function (element) {
      return element ? getComputedStyle(element) : null;
    }).find(function (style) {
      return style && (style.backgroundImage !== 'none' || style.backgroundColor !== 'rgba(0, 0, 0, 0)');
    });
    if (!painted) return;
    ['backgroundColor', 'backgroundImage', 'backgroundSize', 'backgroundPosition', 'backgroundRepeat'].forEach(
      function (property) { viewport.style[property] = painted[property]; });
  }

  // The page mark under a line of the window (client coordinates), or the last one above it; of
  // a spread, its first page in reading order. Hidden items are passed over.
  function markAt(y) {
    let found = null;
    const all = marks();
    for (let i = 0; i < all.length; i++) {
      const rect = all[i].getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) continue;
      if (rect.top > y) {
        if (!found) found = { mark: all[i], rect: rect };
        break;
      }
      // Past a row, the next one; within a row, its first page.
      if (!found || (found.rect.bottom <= y && rect.top > found.rect.top + 0.5)) found = { mark: all[i], rect: rect };
    }
    return found;
  }

  function pageAtLine(y) {
    const found = markAt(y);
    if (!found) return null;
    const first = firstPageOf(found.mark);
    const count = pageCountOf(found.mark);
    if (count <= 1 || found.rect.height <= 0) return first;
    const share = Math.min(Math.max((y - found.rect.top) / found.rect.height, 0), 0.9999);
    return first + Math.floor(share * count);
  }

  // The logical page on screen (0-based): under the middle of the window, or under its bottom once
  // the page is scrolled to its end, so the last page is reached even when it is short.
  function currentPage() {
    const atEnd = maxScroll() > 0 && scroller().scrollTop >= maxScroll() - 1;
    return pageAtLine(atEnd ? window.innerHeight - 2 : window.innerHeight / 2);
  }

  // The logical page an element is on.
  function pageOfElement(element) {
    const mark = element.closest('[data-tw-first-page]');
    if (!mark || pageCountOf(mark) === 0) return null;
    const count = pageCountOf(mark);
    if (count <= 1) return firstPageOf(mark);
    const rect = mark.getBoundingClientRect();
    const top = element.getBoundingClientRect().top;
    const share = rect.height > 0 ? Math.min(Math.max((top - rect.top) / rect.height, 0), 0.9999) : 0;
    return firstPageOf(mark) + Math.floor(share * count);
  }

  // ---- One item at a time --------------------------------------------------------------

  function shownUnit() {
    return document.querySelector('body > .tw-unit.tw-unit-shown');
  }
  // The logical pages a unit holds: [first, count].
  function unitPages(unit) {
    const inside = unit.hasAttribute('data-tw-first-page') ? [unit] : unit.querySelectorAll('[data-tw-first-page]');
    let first = Infinity;
    let end = -Infinity;
    Array.prototype.forEach.call(inside, function (mark) {
      first = Math.min(first, firstPageOf(mark));
      end = Math.max(end, firstPageOf(mark) + pageCountOf(mark));
    });
    if (!Number.isFinite(first)) return [0, 0];
    return [first, Math.max(end - first, 0)];
  }

  function requestReport() {
    // The bridge reports on scroll; a unit that opens at the same scroll position sends none.
    window.dispatchEvent(new Event('scroll'));
  }

  let nav = null;
  function updateNav() {
    if (!nav) return;
    const all = units();
    const index = all.indexOf(shownUnit());
    nav.querySelector('.tw-unit-previous').disabled = index <= 0;
    nav.querySelector('.tw-unit-next').disabled = index < 0 || index >= all.length - 1;
  }

  // Shows the unit alone, at its top, its bottom, or where it is (at: 'top', 'bottom', null).
  function showUnit(unit, at) {
    if (!unit) return false;
    const before = shownUnit();
    if (before !== unit) {
      if (before) before.classList.remove('tw-unit-shown');
      unit.classList.add('tw-unit-shown');
      if (nav) unit.after(nav);
      updateNav();
      layout();
    }
    if (at === 'top') window.scrollTo({ top: 0, behavior: 'auto' });
    if (at === 'bottom') window.scrollTo({ top: maxScroll(), behavior: 'auto' });
    requestReport();
    return true;
  }

  function stepUnit(direction) {
    const all = units();
    const index = all.indexOf(shownUnit());
    const next = all[index + direction];
    return next ? showUnit(next, direction > 0 ? 'top' : 'bottom') : false;
  }

  function buildNav() {
    nav = document.createElement('nav');
    nav.className = 'tw-unit-nav';
    [['tw-unit-previous', 'Previous', -1], ['tw-unit-next', 'Next', 1]].forEach(function (kind) {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = kind[0];
      button.setAttribute('data-label', kind[1]);
      button.setAttribute('aria-label', kind[1]);
      button.addEventListener('click', function () { stepUnit(kind[2]); });
      nav.appendChild(button);
    });
  }

  // Whatever is about to be shown (a find match, a link's target, a word read aloud) is in the
  // unit on screen first.
  function revealElement(element) {
    if (!oneAtATime() || !(element instanceof Element)) return;
    const unit = element.closest('body > .tw-unit');
    if (unit && !unit.classList.contains('tw-unit-shown')) showUnit(unit, null);
  }

  // ---- Layout and the page's functions ---------------------------------------------------

  // A zoom of fixed pages waiting to be put back under the pointer: the page there, the point of
  // it (shares of its width and height), and where the pointer stood in pixels of the view, whose
  // width is given too: the view's width over the window's is the zoom the page is drawn at. The
  // zoom reaches the page's layout a little after the call, so the point is put back at every
  // layout, and at every frame, until it has.
  let zoomAnchor = null;

  function drawnZoom(viewWidth) {
    return window.innerWidth > 0 ? viewWidth / window.innerWidth : 1;
  }

  function anchorAt(screenX, screenY, viewWidth) {
    const zoom = drawnZoom(viewWidth);
    const x = screenX / zoom;
    const y = screenY / zoom;
    const hit = document.elementFromPoint(x, y);
    let frame = hit && hit.closest('.tw-fixed-frame');
    if (!frame) {
      // Between pages, or on a blank half: the page nearest above the line.
      const found = markAt(y);
      frame = found && found.mark.closest('.tw-fixed-frame');
    }
    if (!frame) return null;
    const rect = frame.getBoundingClientRect();
    if (rect.width <= 0 || rect.height <= 0) return null;
    return {
      frame: frame, shareX: (x - rect.left) / rect.width, shareY: (y - rect.top) / rect.height,
      screenX: screenX, screenY: screenY, viewWidth: viewWidth, frames: 0,
    };
  }

  // Scrolls so that the anchor's point is under the pointer again; true once the zoom it waits for
  // has reached the page.
  function restoreAnchor(anchor) {
    const zoom = drawnZoom(anchor.viewWidth);
    const rect = anchor.frame.getBoundingClientRect();
    window.scrollBy({
      left: rect.left + anchor.shareX * rect.width - anchor.screenX / zoom,
      top: rect.top + anchor.shareY * rect.height - anchor.screenY / zoom,
      behavior: 'auto',
    });
    return Math.abs(zoom - pageZoom) <= 0.005 * pageZoom;
  }

  function followZoom() {
    if (!zoomAnchor) return;
    layout();
    if (zoomAnchor && ++zoomAnchor.frames < 60) requestAnimationFrame(followZoom);
    else zoomAnchor = null;
  }

  function layout() {
    if (!isBook() || !document.querySelector('.tw-fixed-frame')) return;
    if (zoomAnchor) {
      arrange();
      fit();
      if (restoreAnchor(zoomAnchor)) zoomAnchor = null;
      return;
    }
    // What is in the middle of the window stays there.
    const middle = window.innerHeight / 2;
    const held = markAt(middle);
    const share = held && held.rect.height > 0 ? (middle - held.rect.top) / held.rect.height : 0;
    arrange();
    fit();
    // Before the first layout the frames have no height, and nothing is held.
    if (!held || held.rect.height <= 0 || scroller().scrollTop <= 0) return;
    // A row of pages that fits the window is put back in its middle, as a page turn leaves it.
    const row = held.mark.closest('.tw-fixed-row');
    if (row && row.getBoundingClientRect().height <= window.innerHeight) {
      window.scrollTo({ top: rowTop(row), behavior: 'auto' });
    } else {
      const rect = held.mark.getBoundingClientRect();
      window.scrollBy({ top: rect.top + share * rect.height - middle, left: 0, behavior: 'auto' });
    }
  }

  function rowTop(row) {
    const rect = row.getBoundingClientRect();
    return scroller().scrollTop + rect.top - Math.max((window.innerHeight - rect.height) / 2, ROW_GAP);
  }

  // Notes the fixed page under a point of the view (in its pixels, with the view's width) before
  // a zoom, for the zoom to keep it there.
  let heldZoomPoint = null;
  window.tarnwickHoldZoomPoint = function (x, y, viewWidth) {
    const pointed = [x, y, viewWidth].every(function (n) { return Number.isFinite(Number(n)); }) && viewWidth > 0;
    heldZoomPoint = pointed && isBook() && document.querySelector('.tw-fixed-frame')
      ? anchorAt(Number(x), Number(y), Number(viewWidth)) : null;
  };

  // The zoom the page is shown at (fixed pages fit the window times it); the point held before
  // it stays where it was.
  window.tarnwickSetPageZoom = function (zoom) {
    const value = Number(zoom);
    pageZoom = Number.isFinite(value) && value > 0 ? value : 1;
    zoomAnchor = heldZoomPoint;
    heldZoomPoint = null;
    layout();
    if (zoomAnchor) requestAnimationFrame(followZoom);
  };

  // Puts a logical page (0-based) on screen; false when the page is no book in pages.
  window.tarnwickGoToPage = function (index) {
    if (isWindowed()) return windowGoToPage(index);
    if (!isBook()) return false;
    const page = Math.trunc(Number(index));
    if (!Number.isFinite(page)) return false;
    const all = marks();
    let target = null;
    for (let i = 0; i < all.length; i++) {
      if (firstPageOf(all[i]) <= page) target = all[i];
      if (firstPageOf(all[i]) <= page && page < firstPageOf(all[i]) + pageCountOf(all[i])) break;
    }
    target = target || all[0];
    if (!target) return false;
    revealElement(target);
    const row = target.closest('.tw-fixed-row');
    if (row) {
      window.scrollTo({ top: rowTop(row), behavior: 'auto' });
    } else {
      const rect = target.getBoundingClientRect();
      const share = Math.min(Math.max(page - firstPageOf(target), 0) / Math.max(pageCountOf(target), 1), 1);
      const top = scroller().scrollTop + rect.top + share * rect.height - (share === 0 ? ROW_GAP : 0);
      window.scrollTo({ top: Math.max(top, 0), behavior: 'auto' });
    }
    requestReport();
    return true;
  };

  // The top of a line of text that the window's line at `y` (client coordinates) cuts through,
  // or null when none does: across the middle of the item on screen.
  function lineCutAt(y) {
    const unit = shownUnit() || document.body;
    const box = unit.getBoundingClientRect();
    const x = Math.min(Math.max(box.left + box.width / 2, 1), window.innerWidth - 1);
    const caret = document.caretRangeFromPoint ? document.caretRangeFromPoint(x, y) : null;
    if (!caret) return null;
    const rects = caret.getClientRects();
    const line = rects.length > 0 ? rects[0] : null;
    if (!line || line.height <= 0 || !(line.top < y && line.bottom > y)) return null;
    return line.top;
  }

  // A screen on or back in a paginated item, or the next or previous item at its end or start. A
  // screen starts with the line the one before cut at its foot, so no line is read in halves; at
  // the last screen of the book it stays. True when it turned.
  function turnScreen(forward) {
    const height = window.innerHeight;
    const top = scroller().scrollTop;
    const max = maxScroll();
    if (forward) {
      if (top >= max - 1) return stepUnit(1);
      const cut = lineCutAt(height - 1);
      const next = cut !== null && cut > height / 2 ? top + cut : top + height;
      window.scrollTo({ top: Math.min(next, max), behavior: 'auto' });
    } else {
      if (top <= 1) return stepUnit(-1);
      window.scrollTo({ top: Math.max(top - height, 0), behavior: 'auto' });
      // A line cut by the top of the window is shown whole.
      const cut = lineCutAt(1);
      if (cut !== null && scroller().scrollTop > 0) window.scrollBy({ top: cut, behavior: 'auto' });
    }
    requestReport();
    return true;
  }

  // Turns a page: through the rows of fixed pages (the rest of a row taller than the window
  // first), on to the next item shown alone at the end of one, a screen of a paginated item, and
  // otherwise scrolls by a share of the window. True when it acted.
  window.tarnwickPageStep = function (factor, direction) {
    if (!isBook() || isWindowed()) return false;
    const height = window.innerHeight;
    const forward = Number(direction) > 0;
    const held = markAt(height / 2);
    const row = held ? held.mark.closest('.tw-fixed-row') : null;
    if (paginated() && !row) {
      turnScreen(forward);
      return true;
    }
    if (row) {
      const rect = row.getBoundingClientRect();
      if (forward && rect.bottom > height + 1) {
        window.scrollBy({ top: Math.min(factor * height, rect.bottom - height + ROW_GAP), behavior: 'auto' });
        return true;
      }
      if (!forward && rect.top < -1) {
        window.scrollBy({ top: Math.max(-factor * height, rect.top - ROW_GAP), behavior: 'auto' });
        return true;
      }
      const next = forward ? row.nextElementSibling : row.previousElementSibling;
      if (next) {
        window.scrollTo({ top: rowTop(next), behavior: 'auto' });
        return true;
      }
    }
    if (oneAtATime()) {
      if (forward && scroller().scrollTop >= maxScroll() - 1 && stepUnit(1)) return true;
      if (!forward && scroller().scrollTop <= 1 && stepUnit(-1)) return true;
    }
    window.scrollBy({ top: height * factor * (forward ? 1 : -1), left: 0, behavior: 'smooth' });
    return true;
  };

  // Where the reader is in the whole book, 0...1: the scroll position, or, with one item shown at
  // a time, the position among the book's logical pages.
  function bookRatio() {
    const max = maxScroll();
    const share = max > 0 ? scroller().scrollTop / max : 0;
    const unit = shownUnit();
    const total = bookPageCount();
    if (!oneAtATime() || !unit || total <= 0) return Math.min(Math.max(share, 0), 1);
    const pages = unitPages(unit);
    // Never quite its end, which is where the next item starts.
    return Math.min(Math.max((pages[0] + Math.min(share, 0.999) * pages[1]) / total, 0), 1);
  }

  // Goes to a ratio of the whole book; answers the ratio reached.
  window.tarnwickScrollToRatio = function (ratio) {
    let r = Number(ratio);
    if (!Number.isFinite(r)) r = 0;
    r = Math.min(Math.max(r, 0), 1);
    if (isWindowed()) return windowScrollToRatio(r);
    const total = bookPageCount();
    if (isBook() && oneAtATime() && total > 0) {
      const position = r * total;
      const all = units();
      let unit = all[0];
      all.forEach(function (candidate) {
        const pages = unitPages(candidate);
        if (pages[1] > 0 && pages[0] <= position) unit = candidate;
      });
      if (unit) {
        const pages = unitPages(unit);
        showUnit(unit, null);
        const share = pages[1] > 0 ? Math.min(Math.max((position - pages[0]) / pages[1], 0), 1) : 0;
        window.scrollTo({ top: share * maxScroll(), behavior: 'auto' });
      }
    } else {
      window.scrollTo({ top: r * maxScroll(), behavior: 'auto' });
    }
    requestReport();
    return bookRatio();
  };

  // The bridge asks where the reader is (or where the event's target is) and reads the answer
  // from the root element: the 1-based logical page, and with one item shown at a time the ratio
  // of the whole book.
  document.addEventListener('tarnwick-locate', function (event) {
    const root = document.documentElement;
    if (!isBook()) return;
    const target = event.target instanceof Element ? event.target : null;
    if (isWindowed()) {
      const holder = target ? target.closest('[data-tw-page]') : null;
      const page = target ? (holder ? Number(holder.getAttribute('data-tw-page')) : null) : windowPage();
      if (page !== null && Number.isFinite(page)) root.setAttribute('data-tw-located-page', String(page + 1));
      if (!target) root.setAttribute('data-tw-located-ratio', String(windowRatio()));
      return;
    }
    const page = target ? pageOfElement(target) : currentPage();
    if (page !== null && page !== undefined) root.setAttribute('data-tw-located-page', String(page + 1));
    if (!target && oneAtATime()) root.setAttribute('data-tw-located-ratio', String(bookRatio()));
  });

  document.addEventListener('tarnwick-reveal', function (event) {
    revealElement(event.target);
  });

  // A link into an item not on screen shows that item first.
  document.addEventListener('click', function (event) {
    if (!oneAtATime() || event.defaultPrevented) return;
    const link = event.target instanceof Element ? event.target.closest('a[href^="#"]') : null;
    if (!link) return;
    let target = null;
    try {
      target = document.getElementById(decodeURIComponent(link.getAttribute('href').slice(1)));
    } catch (error) {
      return;
    }
    if (!target) return;
    event.preventDefault();
    revealElement(target);
    target.scrollIntoView({ block: 'start' });
  });

  document.addEventListener('DOMContentLoaded', function () {
    if (!isBook()) return;
    document.querySelectorAll('.tw-fixed-frame').forEach(fillWindow);
    if (oneAtATime()) {
      buildNav();
      showUnit(units()[0], 'top');
    }
    layout();
  });
  window.addEventListener('resize', layout);
  // Once the reader scrolls on, a zoom's point is theirs no more.
  ['wheel', 'keydown', 'mousedown'].forEach(function (type) {
    window.addEventListener(type, function (event) {
      if (!event.ctrlKey) zoomAnchor = null;
    }, { capture: true, passive: true });
  });

  // The keys that turn a page turn one here too: Page Down, Page Up and the space bar go a row of
  // fixed pages (or on to the next item shown alone) at a time instead of a window's height, and
  // the side arrows turn a row where fixed pages leave nothing to scroll sideways.
  document.addEventListener('keydown', function (event) {
    if (!isBook() || isWindowed() || event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
    const target = event.target;
    if (target instanceof Element && target.closest('input, textarea, select, button, [contenteditable]')) return;
    const fixed = !!document.querySelector('.tw-fixed-row') && scroller().scrollWidth <= window.innerWidth + 1;
    const rtl = document.body.classList.contains('tw-progression-rtl');
    let direction = 0;
    if (event.key === 'PageDown' || (event.key === ' ' && !event.shiftKey)) direction = 1;
    else if (event.key === 'PageUp' || (event.key === ' ' && event.shiftKey)) direction = -1;
    else if (fixed && event.key === 'ArrowRight') direction = rtl ? -1 : 1;
    else if (fixed && event.key === 'ArrowLeft') direction = rtl ? 1 : -1;
    else if (paginated() && event.key === 'ArrowDown') direction = 1;
    else if (paginated() && event.key === 'ArrowUp') direction = -1;
    if (direction === 0) return;
    event.preventDefault();
    window.tarnwickPageStep(0.9, direction);
  });

  // In a paginated book the wheel turns screens too: a notch (or a touchpad's stroke adding up to
  // one) is a turn, and turns come no closer than a moment apart, so one fling is not a chapter.
  // Past the last screen nothing moves. A vertical chapter's own sideways scroll comes first.
  let wheelTravel = 0;
  let lastWheelTurn = -Infinity;
  window.addEventListener('wheel', function (event) {
    if (!isBook() || !paginated() || event.ctrlKey || event.defaultPrevented) return;
    if (Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
    const held = markAt(window.innerHeight / 2);
    if (held && held.mark.closest('.tw-fixed-row')) return;
    event.preventDefault();
    wheelTravel += event.deltaMode === 1 ? event.deltaY * 40
      : event.deltaMode === 2 ? event.deltaY * window.innerHeight : event.deltaY;
    if (Math.abs(wheelTravel) < 50) return;
    const forward = wheelTravel > 0;
    wheelTravel = 0;
    if (event.timeStamp - lastWheelTurn < 180) return;
    lastWheelTurn = event.timeStamp;
    turnScreen(forward);
  }, { passive: false });

  // ---- Long documents shown a window at a time -------------------------------------------
  // A plain text or a table too long to hold whole (its body carries data-tw-window): its
  // logical pages stand in blocks, runs of whole pages, and the page holds only the blocks near
  // its window, every other one as a spacer of its measured height, or of a height guessed from
  // its size until it has been shown. The page asks the application for the blocks it nears,
  // through the bridge (the root's data-tw-wanted-blocks and the event tarnwick-blocks-wanted),
  // and is handed them by tarnwickPutBlocks. Places are told in logical pages (a page's number
  // and the share of it above a line), so that they stay put while heights become known.

  const WINDOW_MARGIN = 1;  // window heights shown beyond each edge of the window
  const HIDE_MARGIN = 3;    // a block this many window heights away goes back to a spacer
  const ASK_AGAIN_MS = 3000;
  // The engine scrolls no further than about 2^24 pixels: the spacers of a very long text shrink
  // alike, so that the whole page stays within that with room for the blocks shown at their full
  // height (its places are told in pages, not pixels, so nothing is lost but the scroll bar's
  // thumb moving faster through the spacers than through what is shown).
  const MOST_HEIGHT = 12000000;

  let windowed = null;
  let windowFind = null;

  function isWindowed() {
    return windowed !== null;
  }

  function readWindow() {
    const body = document.body;
    if (!body || !body.hasAttribute('data-tw-window')) return;
    const container = document.querySelector('.tw-window');
    if (!container) return;
    const state = {
      container: container,
      pageCount: Math.max(Number(body.getAttribute('data-tw-pages')) || 0, 1),
      guessedUnitHeight: Number(body.getAttribute('data-tw-unit-height')) || 1,
      blocks: [],
      shown: new Set(),
      asked: new Map(),
      pinned: new Set(),
      findPin: -1,
      pending: null,
      measuredUnits: 0,
      measuredHeight: 0,
      spacerUnitHeight: 0,
      totalUnits: 0,
      width: document.documentElement.clientWidth,  // the width its pages flowed at
    };
    Array.prototype.forEach.call(container.children, function (element) {
      const index = Number(element.getAttribute('data-tw-block'));
      if (!Number.isInteger(index) || !element.hasAttribute('data-tw-block')) return;
      let block = state.blocks[index];
      if (!block) {
        block = { index: index, first: Infinity, count: 0, units: 0, spacer: null, elements: [], height: null,
          measuredUnits: 0, measuredHeight: 0, drawn: null };
        state.blocks[index] = block;
      }
      if (element.classList.contains('tw-spacer')) {
        block.spacer = element;
        block.first = Number(element.getAttribute('data-tw-first')) || 0;
        block.count = Number(element.getAttribute('data-tw-count')) || 1;
        block.units = Number(element.getAttribute('data-tw-units')) || 0;
      } else {
        block.elements.push(element);
        block.first = Math.min(block.first, Number(element.getAttribute('data-tw-page')) || 0);
        block.count += 1;
        block.units += Number(element.getAttribute('data-tw-units')) || 0;
      }
    });
    state.blocks = state.blocks.filter(function (block) { return !!block; });
    if (state.blocks.length === 0) return;
    state.blocks.forEach(function (block) { state.totalUnits += block.units; });
    state.blocks.forEach(function (block) { if (!block.spacer) state.shown.add(block.index); });
    windowed = state;
    // The page keeps its place itself: the engine's own anchoring would move it twice.
    container.style.overflowAnchor = 'none';
    document.documentElement.style.overflowAnchor = 'none';
    state.shown.forEach(function (index) { measureBlock(state.blocks[index]); });
    sizeSpacers();
  }

  function unitHeight() {
    return windowed.measuredUnits > 0 ? windowed.measuredHeight / windowed.measuredUnits : windowed.guessedUnitHeight;
  }

  function firstOf(block) {
    return block.spacer || block.elements[0];
  }
  function lastOf(block) {
    return block.spacer || block.elements[block.elements.length - 1];
  }
  function blockTop(block) {
    return firstOf(block).getBoundingClientRect().top;
  }
  function blockBottom(block) {
    return lastOf(block).getBoundingClientRect().bottom;
  }

  // A spacer is as tall as its block was when last shown, or as its units are, but never taller
  // than its share of the most the page may be.
  function setSpacerHeight(block, height) {
    const most = block.units * MOST_HEIGHT / Math.max(windowed.totalUnits, 1);
    drawSpacer(block, Math.min(Math.max(height, 0), most));
  }
  // In whole 64ths of a pixel, as the engine lays heights out, so that the page's height is the
  // sum of those drawn and those measured, to the last 64th.
  function drawSpacer(block, height) {
    height = Math.round(height * 64) / 64;
    if (block.drawn === height) return;
    block.drawn = height;
    const cell = block.spacer.querySelector('td');
    (cell || block.spacer).style.height = height + 'px';
  }

  function measureBlock(block) {
    if (block.spacer || block.elements.length === 0) return;
    const height = blockBottom(block) - blockTop(block);
    windowed.measuredUnits += block.units - block.measuredUnits;
    windowed.measuredHeight += height - block.measuredHeight;
    block.measuredUnits = block.units;
    block.measuredHeight = height;
    block.height = height;
  }

  // Spacers of blocks never shown take the height a unit has come to have.
  function sizeSpacers() {
    const height = unitHeight();
    if (windowed.spacerUnitHeight > 0 && Math.abs(height - windowed.spacerUnitHeight) <= 0.1 * windowed.spacerUnitHeight) {
      return;
    }
    windowed.spacerUnitHeight = height;
    windowed.blocks.forEach(function (block) {
      if (block.spacer) setSpacerHeight(block, block.height !== null ? block.height : block.units * height);
    });
  }

  // The last of `count` indices for which `atOrBefore` holds, which holds for a first run of
  // them; 0 when it holds for none.
  function lastIndexWhere(count, atOrBefore) {
    let low = 0;
    let high = count - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (atOrBefore(middle)) low = middle;
      else high = middle - 1;
    }
    return Math.max(low, 0);
  }

  // The last block whose top is at or above a line of the window (client coordinates).
  function blockAtLine(y) {
    const blocks = windowed.blocks;
    return blocks[lastIndexWhere(blocks.length, function (i) { return blockTop(blocks[i]) <= y; })];
  }

  function blockOfPage(page) {
    const blocks = windowed.blocks;
    return blocks[lastIndexWhere(blocks.length, function (i) { return blocks[i].first <= page; })];
  }

  function share(y, rect) {
    return rect.height > 0 ? Math.min(Math.max((y - rect.top) / rect.height, 0), 0.9999) : 0;
  }

  // The place (logical page and share of it) at a line of the window.
  function placeAtLine(y) {
    const block = blockAtLine(y);
    if (block.spacer) return block.first + share(y, block.spacer.getBoundingClientRect()) * block.count;
    const elements = block.elements;
    const at = lastIndexWhere(elements.length, function (i) { return elements[i].getBoundingClientRect().top <= y; });
    return block.first + at + share(y, elements[at].getBoundingClientRect());
  }

  // The line of the window where a place stands.
  function lineOfPlace(place) {
    const page = Math.min(Math.max(Math.floor(place), 0), windowed.pageCount - 1);
    const block = blockOfPage(page);
    if (block.spacer) {
      const rect = block.spacer.getBoundingClientRect();
      return rect.top + Math.min(Math.max((place - block.first) / block.count, 0), 1) * rect.height;
    }
    const element = block.elements[Math.min(page - block.first, block.elements.length - 1)];
    const rect = element.getBoundingClientRect();
    return rect.top + Math.min(Math.max(place - page, 0), 1) * rect.height;
  }

  function atEnd() {
    return maxScroll() > 0 && scroller().scrollTop >= maxScroll() - 1;
  }

  // Runs a change of the page's blocks and keeps the reader where they were: at the top, at the
  // end, at the place a move is still waiting for, or at the place at the window's top.
  function holdPlace(change) {
    // While the reader drags the scroll bar's thumb the engine moves the page by the pointer, and a
    // correction of ours would move the thumb from under it: the page is laid out by the thumb.
    if (thumbDrag && thumbDrag.moved) {
      change();
      alignToThumb();
      return;
    }
    const top = scroller().scrollTop <= 0;
    const end = !top && atEnd();
    const place = top || end ? null : placeAtLine(0);
    change();
    if (windowed.pending && Math.abs(scroller().scrollTop - windowed.pending.scrollTop) > 2) windowed.pending = null;
    if (windowed.pending) {
      moveTo(windowed.pending.place, windowed.pending.line);
    } else if (end) {
      window.scrollTo({ top: maxScroll(), behavior: 'auto' });
    } else if (place !== null) {
      const moved = lineOfPlace(place);
      if (Math.abs(moved) >= 0.5) window.scrollBy({ top: moved, left: 0, behavior: 'auto' });
    }
  }

  function changed() {
    document.dispatchEvent(new Event('tarnwick-window-changed'));
  }

  function ask(blocks) {
    const now = performance.now();
    const wanted = blocks.filter(function (block) {
      const asked = windowed.asked.get(block.index);
      return block.spacer && (asked === undefined || now - asked > ASK_AGAIN_MS);
    });
    if (wanted.length === 0) return;
    wanted.forEach(function (block) { windowed.asked.set(block.index, now); });
    document.documentElement.setAttribute('data-tw-wanted-blocks',
      wanted.map(function (block) { return block.index; }).join(','));
    document.dispatchEvent(new Event('tarnwick-blocks-wanted'));
  }

  function blockOfNode(node) {
    const element = node && (node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement);
    const holder = element && element.closest('[data-tw-block]');
    return holder ? Number(holder.getAttribute('data-tw-block')) : -1;
  }

  // Blocks that stay shown wherever the window is: the one of the match shown, those narration
  // reads, those of a selection.
  function isPinned(block) {
    if (windowed.pinned.has(block.index) || windowed.findPin === block.index) return true;
    const selection = window.getSelection ? window.getSelection() : null;
    if (!selection || selection.isCollapsed) return false;
    return blockOfNode(selection.anchorNode) === block.index || blockOfNode(selection.focusNode) === block.index;
  }

  function hideBlock(block) {
    const height = blockBottom(block) - blockTop(block);
    const spacer = document.createElement(block.elements[0].tagName === 'TBODY' ? 'tbody' : 'div');
    spacer.className = 'tw-spacer';
    spacer.setAttribute('data-tw-block', String(block.index));
    if (spacer.tagName === 'TBODY') {
      const cell = spacer.appendChild(document.createElement('tr')).appendChild(document.createElement('td'));
      const head = windowed.container.querySelector('thead tr');
      cell.colSpan = Math.max(head ? head.cells.length : 1, 1);
    }
    block.elements[0].before(spacer);
    block.elements.forEach(function (element) { element.remove(); });
    block.elements = [];
    block.spacer = spacer;
    block.height = height;
    block.drawn = null;
    setSpacerHeight(block, height);
    windowed.shown.delete(block.index);
    if (windowFind) {
      for (let page = block.first; page < block.first + block.count; page++) windowFind.marked.delete(page);
    }
  }

  // Shows the blocks near the window (asking for those the page lacks) and lets go of those far
  // from it.
  function updateWindow() {
    if (!windowed) return;
    const height = window.innerHeight;
    const from = blockAtLine(-WINDOW_MARGIN * height).index;
    const to = blockAtLine((1 + WINDOW_MARGIN) * height).index;
    const far = [];
    windowed.shown.forEach(function (index) {
      const block = windowed.blocks[index];
      if (index >= from && index <= to || isPinned(block)) return;
      if (blockBottom(block) < -HIDE_MARGIN * height || blockTop(block) > (1 + HIDE_MARGIN) * height) far.push(block);
    });
    if (far.length > 0) {
      holdPlace(function () { far.forEach(hideBlock); });
      changed();
    }
    ask(windowed.blocks.slice(from, to + 1));
  }
  const requestWindowUpdate = coalescedFrame(updateWindow);

  function coalescedFrame(work) {
    let requested = false;
    return function () {
      if (requested) return;
      requested = true;
      requestAnimationFrame(function () {
        requested = false;
        work();
      });
    };
  }

  // Puts a place at a line of the window; a place in a block not shown yet is put there again
  // once the block comes, unless the reader has moved on meanwhile.
  function moveTo(place, line) {
    const target = scroller().scrollTop + lineOfPlace(place) - line;
    window.scrollTo({ top: Math.max(target, 0), behavior: 'auto' });
    const block = blockOfPage(Math.min(Math.floor(place), windowed.pageCount - 1));
    windowed.pending = block.spacer ? { place: place, line: line, scrollTop: scroller().scrollTop } : null;
    if (block.spacer) ask([block]);
  }

  // The blocks the application hands over: [[index, markup], ...]. Gives how many were shown.
  window.tarnwickPutBlocks = function (list) {
    if (!windowed || !Array.isArray(list)) return 0;
    const added = [];
    holdPlace(function () {
      list.forEach(function (entry) {
        const block = Array.isArray(entry) ? windowed.blocks[entry[0]] : null;
        if (!block || !block.spacer || typeof entry[1] !== 'string') return;
        windowed.asked.delete(block.index);
        const template = document.createElement('template');
        template.innerHTML = entry[1];
        const elements = Array.prototype.slice.call(template.content.children);
        if (elements.length === 0) return;
        block.spacer.replaceWith(template.content);
        block.spacer = null;
        block.elements = elements;
        windowed.shown.add(block.index);
        added.push(block);
      });
      added.forEach(measureBlock);
      if (!thumbDrag || !thumbDrag.moved) sizeSpacers();
      if (windowFind) added.forEach(markWindowBlock);
    });
    if (added.length === 0) return 0;
    if (windowFind && windowFind.pendingReveal >= 0) {
      const waiting = windowFind.pendingReveal;
      if (added.some(function (block) { return block.index === windowBlockOfMatch(waiting); })) revealWindowMatch(waiting);
    }
    changed();
    requestWindowUpdate();
    if (thumbDrag) settleThumb();
    return added.length;
  };

  // Keeps the blocks of pages (0-based, inclusive) shown, asking for those not shown yet; true
  // when all are shown already. Each call replaces the pages kept before.
  window.tarnwickShowPages = function (first, last) {
    if (!windowed) return true;
    const from = blockOfPage(Math.max(Math.trunc(Number(first)) || 0, 0));
    const to = blockOfPage(Math.max(Math.trunc(Number(last)) || 0, 0));
    windowed.pinned = new Set();
    const blocks = windowed.blocks.slice(from.index, Math.max(to.index, from.index) + 1);
    blocks.forEach(function (block) { windowed.pinned.add(block.index); });
    ask(blocks);
    return blocks.every(function (block) { return !block.spacer; });
  };

  function windowRatio() {
    if (scroller().scrollTop <= 0) return 0;
    if (atEnd()) return 1;
    return Math.min(Math.max(placeAtLine(0) / windowed.pageCount, 0), 1);
  }

  function windowPage() {
    return Math.floor(placeAtLine(atEnd() ? window.innerHeight - 2 : window.innerHeight / 2));
  }

  function windowGoToPage(index) {
    const page = Math.min(Math.max(Math.trunc(Number(index)) || 0, 0), windowed.pageCount - 1);
    if (page === 0) {
      windowed.pending = null;
      window.scrollTo({ top: 0, behavior: 'auto' });
    } else {
      moveTo(page, 0);
    }
    requestReport();
    return true;
  }

  function windowScrollToRatio(ratio) {
    if (ratio <= 0) {
      windowed.pending = null;
      window.scrollTo({ top: 0, behavior: 'auto' });
    } else if (ratio >= 0.9999) {
      windowed.pending = null;
      window.scrollTo({ top: maxScroll(), behavior: 'auto' });
    } else {
      moveTo(ratio * windowed.pageCount, 0);
    }
    requestReport();
    return ratio;
  }

  // ---- Find over a long document: the application counts every page's matches, the page marks
  // those of the blocks it holds and shows the others when their turn comes.

  function windowPageIndex(match) {
    const starts = windowFind.starts;
    return lastIndexWhere(starts.length, function (i) { return starts[i] <= match; });
  }

  function windowBlockOfMatch(match) {
    return blockOfPage(windowFind.pages[windowPageIndex(match)]).index;
  }

  function markWindowBlock(block) {
    block.elements.forEach(function (element) {
      const page = Number(element.getAttribute('data-tw-page'));
      if (!windowFind.counts.has(page) || windowFind.marked.has(page)) return;
      const roots = page === 0 ? [windowed.container.querySelector('thead'), element] : [element];
      let found = [];
      roots.forEach(function (root) { if (root) found = found.concat(markMatches(root, windowFind.query, windowFind.phrase)); });
      windowFind.marked.set(page, found);
    });
  }

  function revealWindowMatch(index) {
    const total = windowFind.total;
    if (total === 0) return 0;
    let position = Math.trunc(Number(index));
    if (!Number.isFinite(position)) position = 0;
    position = ((position % total) + total) % total;
    const previous = windowFind.current;
    if (previous) previous.marks.forEach(function (mark) { mark.classList.remove(CURRENT_CLASS); });
    windowFind.current = null;
    const slot = windowPageIndex(position);
    const page = windowFind.pages[slot];
    const block = blockOfPage(page);
    windowed.findPin = block.index;
    const onPage = windowFind.marked.get(page);
    if (!block.spacer && onPage && onPage.length > 0) {
      const match = onPage[Math.min(position - windowFind.starts[slot], onPage.length - 1)];
      match.marks.forEach(function (mark) { mark.classList.add(CURRENT_CLASS); });
      match.marks[0].scrollIntoView({ block: 'center', inline: 'nearest' });
      windowFind.current = match;
      windowFind.pendingReveal = -1;
      windowed.pending = null;
    } else {
      windowFind.pendingReveal = position;
      moveTo(page, window.innerHeight / 3);
    }
    requestReport();
    return position + 1;
  }

  // A find over the whole document: its query, whether it matches the phrase or the terms, and
  // [page, matches] of every page with any, in order; the match to show (-1: none). Gives the
  // number of matches.
  window.tarnwickWindowFind = function (query, phrase, counts, show) {
    clearMarks();
    windowFind = null;
    if (!windowed || !Array.isArray(counts)) return 0;
    const pages = [];
    const starts = [];
    const byPage = new Map();
    let total = 0;
    counts.forEach(function (entry) {
      const page = Number(entry[0]);
      const count = Number(entry[1]);
      if (!Number.isInteger(page) || !(count > 0)) return;
      pages.push(page);
      starts.push(total);
      byPage.set(page, count);
      total += count;
    });
    windowFind = { query: String(query), phrase: !!phrase, pages: pages, starts: starts, counts: byPage, total: total,
      marked: new Map(), current: null, pendingReveal: -1 };
    windowed.findPin = -1;
    windowed.shown.forEach(function (index) { markWindowBlock(windowed.blocks[index]); });
    changed();
    const wanted = Math.trunc(Number(show));
    if (total > 0 && Number.isFinite(wanted) && wanted >= 0) revealWindowMatch(wanted);
    return total;
  };

  // ---- The scroll bar's thumb dragged over a long document. The engine moves the page by the
  // pointer's travel along the bar, but it drops a move whenever the page's height has changed
  // since the last one, so a thumb dragged over blocks coming and going falls ever further behind
  // the pointer; and blocks shown at their full height among spacers shrunk to the engine's limit
  // would stand the text at the thumb away from its share. So from the thumb's first move until it
  // is let go the blocks keep their height to the last 64th of a pixel (told from the heights the
  // spacers were given and those the blocks measured as they came, near the window, rather than
  // read far down the page, where the engine's figures are rounded to whole pixels), and every
  // scroll and every change of blocks sizes the spacers anew so that the place at the thumb's
  // share of the pages stands at that share of the blocks' height; spacers keep to one height a
  // unit, the nearest ones to the window taking up the rest.

  // { y, from: where the pointer took the thumb and the page's scroll then; moved; height,
  // pageHeight: the blocks' and the page's height at the first move; released; settling: waiting
  // for the window's blocks }
  let thumbDrag = null;

  function blocksHeight() {
    let height = 0;
    windowed.blocks.forEach(function (block) { height += block.spacer ? block.drawn : block.measuredHeight; });
    return height;
  }

  // The page's scroll bar, drawn by the engine and so worked out as the engine works it out:
  // arrows as long as the bar is thick, a thumb at least twice that, which travels the rest of the
  // track while the page scrolls its range. Null without one.
  function scrollBar() {
    const root = document.documentElement;
    const thick = window.innerWidth - root.clientWidth;
    const length = root.clientHeight;
    const track = length - 2 * thick;
    const total = scroller().scrollHeight;
    if (thick <= 0 || track <= 0 || total <= length) return null;
    const thumb = Math.min(Math.max(Math.round(length / total * track), 2 * thick), track);
    return { left: root.clientWidth, length: length, thick: thick, thumb: thumb, travel: track - thumb,
      most: total - length };
  }

  // The drag that a press on the thumb starts (with a few pixels' grace), or null for a press
  // elsewhere.
  function thumbPressed(event) {
    const bar = scrollBar();
    if (!bar || event.button !== 0 || event.clientX < bar.left || event.clientY >= bar.length) return null;
    const from = scroller().scrollTop;
    const top = bar.thick + (bar.travel > 0 ? from / bar.most * bar.travel : 0);
    if (event.clientY < top - 4 || event.clientY > top + bar.thumb + 4) return null;
    return { y: event.clientY, from: from, moved: false, height: 0, pageHeight: 0, released: false, settling: false };
  }

  function thumbMoved() {
    const drag = thumbDrag;
    if (!drag.moved) {
      drag.moved = true;
      drag.height = blocksHeight();
      drag.pageHeight = scroller().scrollHeight;
      windowed.pending = null;
    }
    alignToThumb();
  }

  // Heights for `list` (spacers, nearest to the window first) that add up to `total`: a unit's
  // height each, the nearest taking what is over or short.
  function spreadHeights(list, total, perUnit, heights) {
    let over = total;
    list.forEach(function (block) { over -= block.units * perUnit; });
    list.forEach(function (block) {
      let height = block.units * perUnit;
      if (over > 0) {
        height += over;
        over = 0;
      } else if (over < 0) {
        const taken = Math.min(height, -over);
        height -= taken;
        over += taken;
      }
      heights.set(block.index, height);
    });
  }

  function alignToThumb() {
    const drag = thumbDrag;
    if (!drag || !drag.moved) return;
    // The page's height as held, not as it is read in the midst of a change of blocks.
    const most = drag.pageHeight - document.documentElement.clientHeight;
    if (most <= 0) return;
    const blocks = windowed.blocks;
    const pages = windowed.pageCount;
    const share = Math.min(Math.max(scroller().scrollTop / most, 0), 1);
    const place = share * pages;
    const at = blockOfPage(Math.min(Math.floor(place), pages - 1));
    let shownHeight = 0;
    let shownUnits = 0;
    let shownAbove = 0;
    windowed.shown.forEach(function (index) {
      const block = blocks[index];
      const height = block.measuredHeight;
      shownHeight += height;
      shownUnits += block.units;
      if (index < at.index) shownAbove += height;
    });
    const height = drag.height;
    const room = Math.max(height - shownHeight, 0);
    const spacerUnits = windowed.totalUnits - shownUnits;
    const perUnit = spacerUnits > 0 ? room / spacerUnits : 0;
    const atHeight = at.spacer ? at.units * perUnit : 0;
    const into = at.spacer ? Math.min(Math.max((place - at.first) / at.count, 0), 1) * atHeight
      : lineOfPlace(place) - blockTop(at);
    const before = [];
    const after = [];
    for (let i = at.index - 1; i >= 0; i--) if (blocks[i].spacer) before.push(blocks[i]);
    for (let i = at.index + 1; i < blocks.length; i++) if (blocks[i].spacer) after.push(blocks[i]);
    const free = room - atHeight;
    let above = share * height - into - shownAbove;
    if (before.length === 0) above = 0;
    else if (after.length === 0) above = free;
    above = Math.min(Math.max(above, 0), free);
    const heights = new Map();
    spreadHeights(before, above, perUnit, heights);
    spreadHeights(after, free - above, perUnit, heights);
    if (at.spacer) heights.set(at.index, atHeight);
    // Rounded to 64ths as they add up, so that they add up to the room left.
    let sum = 0;
    let drawn = 0;
    blocks.forEach(function (block) {
      if (!block.spacer) return;
      sum += heights.get(block.index);
      const end = Math.round(sum * 64) / 64;
      drawSpacer(block, end - drawn);
      drawn = end;
    });
  }

  // Once the thumb is let go, and the engine's last moves have reached the page, the page stands
  // where the pointer let go of the thumb: the engine may leave the thumb a few pixels from it when
  // the page was busy under a fast drag. The page keeps to the thumb until the blocks of its window
  // have come, then goes on from there as from any place.
  function letGoOfThumb(event) {
    const drag = thumbDrag;
    if (!drag || drag.released) return;
    drag.released = true;
    const y = event && event.type === 'pointerup' ? event.clientY : null;
    requestAnimationFrame(function () {
      requestAnimationFrame(function () {
        if (thumbDrag !== drag) return;
        const bar = windowed && y !== null ? scrollBar() : null;
        if (bar && bar.travel > 0) {
          const target = Math.min(Math.max(drag.from + (y - drag.y) * bar.most / bar.travel, 0), bar.most);
          if (Math.abs(scroller().scrollTop - target) >= 1) {
            window.scrollTo({ top: target, behavior: 'auto' });
            thumbMoved();
          }
        }
        drag.settling = true;
        if (windowed) requestWindowUpdate();
        settleThumb();
      });
    });
  }

  function settleThumb() {
    if (!thumbDrag || !thumbDrag.settling) return;
    const from = blockAtLine(0).index;
    const to = blockAtLine(window.innerHeight).index;
    if (windowed.blocks.slice(from, to + 1).every(function (block) { return !block.spacer; })) thumbDrag = null;
  }

  window.addEventListener('pointerdown', function (event) {
    if (windowed) thumbDrag = thumbPressed(event);
  }, { capture: true, passive: true });
  // The reader scrolling on their own ends the wait for the window's blocks.
  ['wheel', 'keydown'].forEach(function (type) {
    window.addEventListener(type, function () {
      if (thumbDrag && thumbDrag.released) thumbDrag = null;
    }, { capture: true, passive: true });
  });
  // A move with no button down stands for a release the page did not hear.
  window.addEventListener('pointermove', function (event) {
    if (thumbDrag && event.buttons === 0) letGoOfThumb(event);
  }, { capture: true, passive: true });
  ['pointerup', 'pointercancel', 'blur'].forEach(function (type) {
    window.addEventListener(type, letGoOfThumb, { capture: true, passive: true });
  });

  document.addEventListener('DOMContentLoaded', function () {
    readWindow();
    if (windowed) requestWindowUpdate();
  });
  window.addEventListener('scroll', function () {
    if (!windowed) return;
    if (thumbDrag) thumbMoved();
    requestWindowUpdate();
  }, { passive: true });
  // A new width flows every page anew: the heights measured for hidden blocks are guesses again.
  // A new height alone changes none of them.
  window.addEventListener('resize', coalescedFrame(function () {
    if (!windowed) return;
    if (document.documentElement.clientWidth === windowed.width) {
      updateWindow();
      return;
    }
    windowed.width = document.documentElement.clientWidth;
    holdPlace(function () {
      windowed.measuredUnits = 0;
      windowed.measuredHeight = 0;
      windowed.spacerUnitHeight = 0;
      windowed.blocks.forEach(function (block) {
        block.measuredUnits = 0;
        block.measuredHeight = 0;
        block.height = null;
      });
      windowed.shown.forEach(function (index) { measureBlock(windowed.blocks[index]); });
      sizeSpacers();
    });
    updateWindow();
  }));

  // ---- Find -------------------------------------------------------------------------

  // Folding for matching: lower case, no diacritics, every white-space character a space.
  // ASCII text folds one for one, so its offsets need no map; other text records, for each
  // folded character, the offset of the original character it came from.
  function foldWithOffsets(text) {
    if (!/[^\x00-\x7f]/.test(text)) return { folded: text.toLowerCase().replace(/\s/g, ' '), offsets: null };
    const parts = [];
    const offsets = [];
    for (let i = 0; i < text.length;) {
      const code = text.charCodeAt(i);
      if (code < 128) {
        if (code >= 65 && code <= 90) parts.push(String.fromCharCode(code + 32));
        else parts.push(code <= 32 && /\s/.test(text[i]) ? ' ' : text[i]);
        offsets.push(i);
        i++;
        continue;
      }
      const width = text.codePointAt(i) > 0xffff ? 2 : 1;
      const character = text.substr(i, width);
      const plain = /\s/.test(character)
        ? ' '
        : character.normalize('NFD').toLowerCase().normalize('NFD').replace(/\p{M}/gu, '');
      for (let k = 0; k < plain.length; k++) {
        parts.push(plain[k]);
        offsets.push(i);
      }
      i += width;
    }
    return { folded: parts.join(''), offsets: offsets };
  }

  function fold(text) {
    return foldWithOffsets(text).folded;
  }

  // Code lines are inline elements shown as blocks: each is a block of its own.
  function isBlock(element) {
    return element === document.body || !INLINE.has(element.tagName) || element.classList.contains('tw-line');
  }

  // The visible text of the page as blocks: each block has its text nodes and the folded
  // text of their concatenation, with a map back to (node, offset).
  function collectBlocks(within) {
    const root = within || document.body || document.documentElement;
    const blocks = [];
    if (!root) return blocks;
    // A plain walk is far quicker than one with a filter callback; what each parent element
    // means (skipped, or the block it belongs to) is worked out once per parent.
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const blockOfParent = new Map();
    let current = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.nodeValue) continue;
      const parent = node.parentElement;
      let element = blockOfParent.get(parent);
      if (element === undefined) {
        if (parent && parent.closest(SKIPPED)) {
          element = null;
        } else {
          element = parent;
          while (element && !isBlock(element)) element = element.parentElement;
          element = element || root;
        }
        blockOfParent.set(parent, element);
      }
      if (element === null) continue;
      if (!current || current.element !== element) {
        // White space alone never starts a block: it cannot begin a match.
        if (!/\S/.test(node.nodeValue)) continue;
        current = { element: element, nodes: [], starts: [], text: '' };
        blocks.push(current);
      }
      current.nodes.push(node);
      current.starts.push(current.text.length);
      current.text += node.nodeValue;
    }
    blocks.forEach(function (block) {
      const folded = foldWithOffsets(block.text);
      block.folded = folded.folded;
      block.offsets = folded.offsets;
    });
    return blocks;
  }

  function escapeRegExp(text) {
    return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }

  // [start, length] of every match of the pattern in the folded text, left to right.
  function occurrences(haystack, pattern) {
    const found = [];
    pattern.lastIndex = 0;
    for (let match = pattern.exec(haystack); match; match = pattern.exec(haystack)) {
      found.push([match.index, match[0].length]);
      if (match[0].length === 0) pattern.lastIndex++;
    }
    return found;
  }

  // Original [start, end) of a folded range. The end reaches to the next original
  // character that folds to something, so combining marks after the last letter and the
  // rest of a character that folds to several stay inside the mark.
  function originalRange(block, start, length) {
    const offsets = block.offsets;
    if (!offsets) return [start, start + length];
    const last = start + length - 1;
    let next = last + 1;
    while (next < offsets.length && offsets[next] <= offsets[last]) next++;
    const end = next < offsets.length ? offsets[next] : block.text.length;
    return [offsets[start], end];
  }

  function nodeIndexAt(block, offset) {
    let low = 0;
    let high = block.starts.length - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (block.starts[middle] <= offset) low = middle;
      else high = middle - 1;
    }
    return low;
  }

  // Finds the ranges to mark: the phrase when the whole query occurs (any run of white
  // space in the page matches a space of the query), otherwise every term of at least two
  // characters. Ranges in one block never overlap. `phrase` (true or false), when given, says
  // which of the two: a long page decides it over its whole text, not only what it holds.
  function findRanges(blocks, query, phrase) {
    const words = fold(query).split(' ').filter(function (word) { return word.length > 0; });
    if (words.length === 0) return [];
    const pattern = new RegExp(words.map(escapeRegExp).join(' +'), 'g');
    let perBlock = phrase === false ? [] : blocks.map(function (block) { return occurrences(block.folded, pattern); });
    const phraseFound = phrase === true || perBlock.some(function (list) { return list.length > 0; });
    if (!phraseFound) {
      const terms = words.filter(function (term, index) {
        return Array.from(term).length >= 2 && words.indexOf(term) === index;
      });
      if (terms.length === 0) return [];
      // Longer terms first, so a term inside another yields to it where both match.
      terms.sort(function (a, b) { return b.length - a.length; });
      const anyTerm = new RegExp(terms.map(escapeRegExp).join('|'), 'g');
      perBlock = blocks.map(function (block) { return occurrences(block.folded, anyTerm); });
    }
    const ranges = [];
    blocks.forEach(function (block, blockIndex) {
      perBlock[blockIndex].forEach(function (hit) {
        ranges.push({ block: block, range: originalRange(block, hit[0], hit[1]) });
      });
    });
    return ranges;
  }

  let matches = [];  // each match: its mark elements in document order
  let currentMatch = -1;
  let blockWords = new Map();

  function clearMarks() {
    const parents = new Set();
    document.querySelectorAll('mark.' + MATCH_CLASS).forEach(function (mark) {
      const parent = mark.parentNode;
      if (!parent) return;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parents.add(parent);
    });
    parents.forEach(function (parent) { parent.normalize(); });
    matches = [];
    currentMatch = -1;
    blockWords = new Map();
  }

  function reveal(index) {
    if (currentMatch >= 0 && matches[currentMatch]) {
      matches[currentMatch].marks.forEach(function (mark) { mark.classList.remove(CURRENT_CLASS); });
    }
    currentMatch = index;
    const match = matches[index];
    match.marks.forEach(function (mark) { mark.classList.add(CURRENT_CLASS); });
    revealElement(match.marks[0]);
    match.marks[0].scrollIntoView({ block: 'center', inline: 'nearest' });
    return index + 1;
  }

  window.tarnwickClearFind = function () {
    clearMarks();
    windowFind = null;
  };

  // Replaces a text node by its text with the given [from, to) pieces wrapped in marks; one
  // replacement per node keeps large result sets quick.
  function markPieces(node, pieces, found) {
    const text = node.nodeValue;
    const fragment = document.createDocumentFragment();
    let at = 0;
    pieces.forEach(function (piece) {
      if (piece.from > at) fragment.appendChild(document.createTextNode(text.slice(at, piece.from)));
      const mark = document.createElement('mark');
      mark.className = MATCH_CLASS;
      mark.textContent = text.slice(piece.from, piece.to);
      fragment.appendChild(mark);
      found[piece.match].marks.push(mark);
      at = piece.to;
    });
    if (at < text.length) fragment.appendChild(document.createTextNode(text.slice(at)));
    node.parentNode.replaceChild(fragment, node);
  }

  // Marks the query's matches inside `root` and gives them in document order.
  function markMatches(root, query, phrase) {
    const ranges = findRanges(collectBlocks(root), String(query === undefined || query === null ? '' : query), phrase);
    const found = ranges.map(function (range) { return { marks: [], block: range.block.element }; });
    // Pieces come in document order, grouped by their text node.
    let node = null;
    let pieces = [];
    ranges.forEach(function (range, matchIndex) {
      const block = range.block;
      const start = range.range[0];
      const end = range.range[1];
      for (let n = nodeIndexAt(block, start); n < block.nodes.length && block.starts[n] < end; n++) {
        const nodeStart = block.starts[n];
        const nodeEnd = nodeStart + block.nodes[n].nodeValue.length;
        const from = Math.max(start, nodeStart) - nodeStart;
        const to = Math.min(end, nodeEnd) - nodeStart;
        if (to <= from) continue;
        if (block.nodes[n] !== node) {
          if (node) markPieces(node, pieces, found);
          node = block.nodes[n];
          pieces = [];
        }
        pieces.push({ from: from, to: to, match: matchIndex });
      }
    });
    if (node) markPieces(node, pieces, found);
    return found.filter(function (match) { return match.marks.length > 0; });
  }

  // Marks the query's matches and shows the first; gives their number. With `show` false the
  // reader's place stays, the current match is the first from the window's top down (the first of
  // all when every one is above), so that the next step goes on from there, and it gives
  // {count, current}.
  window.tarnwickFind = function (query, show) {
    clearMarks();
    matches = markMatches(null, query);
    if (show !== false) {
      if (matches.length > 0) reveal(0);
      return matches.length;
    }
    let current = matches.findIndex(function (match) { return match.marks[0].getBoundingClientRect().bottom > 0; });
    if (current < 0) current = 0;
    if (matches.length > 0) {
      currentMatch = current;
      matches[current].marks.forEach(function (mark) { mark.classList.add(CURRENT_CLASS); });
    }
    return { count: matches.length, current: current };
  };

  window.tarnwickRevealFind = function (index) {
    if (windowFind) return revealWindowMatch(index);
    const count = matches.length;
    if (count === 0) return 0;
    let position = Math.trunc(Number(index));
    if (!Number.isFinite(position)) position = 0;
    return reveal(((position % count) + count) % count);
  };

  function wordsOf(text) {
    return new Set(fold(text).match(/[\p{L}\p{N}]+/gu) || []);
  }

  // Shows the match nearest to a share of the document's height (0 its top, 1 its end): where a
  // passage cited on a logical page is.
  window.tarnwickRevealFindNear = function (share) {
    if (matches.length === 0) return 0;
    const root = document.scrollingElement || document.documentElement;
    const wanted = Number(share) * root.scrollHeight;
    let best = 0;
    let bestDistance = Infinity;
    matches.forEach(function (match, index) {
      const distance = Math.abs(match.marks[0].getBoundingClientRect().top + root.scrollTop - wanted);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = index;
      }
    });
    return reveal(best);
  };

  window.tarnwickRevealFindContext = function (context) {
    if (matches.length === 0) return 0;
    const wanted = wordsOf(String(context === undefined || context === null ? '' : context));
    let best = 0;
    let bestScore = -1;
    matches.forEach(function (match, index) {
      let words = blockWords.get(match.block);
      if (!words) {
        words = wordsOf(match.block.textContent || '');
        blockWords.set(match.block, words);
      }
      let score = 0;
      wanted.forEach(function (word) { if (words.has(word)) score++; });
      if (score > bestScore) {
        bestScore = score;
        best = index;
      }
    });
    return reveal(best);
  };
})();
