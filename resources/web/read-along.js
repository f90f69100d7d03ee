// Bridge script of the web document view, read-along half: marks the word being narrated and
// keeps it in view. Runs in the bridge's own script world, after bridge.js.
(function () {
  'use strict';

  const WORD = /[\p{L}\p{N}]+(?:['’\-][\p{L}\p{N}]+)*/gu;
  const HAS_WORD = /[\p{L}\p{N}]/u;
  const ANCHOR_WORD = /[a-z0-9]+(?:['’-][a-z0-9]+)*/g;
  const NEVER_SCANNED = 'script, style, mark.tarnwick-find-match, mark.tarnwick-karaoke-word';
  const HIGHLIGHT_NAME = 'tarnwick-karaoke';
  const MARK_CLASS = 'tarnwick-karaoke-word';
  const MARK_STYLE = 'background:rgba(255,159,10,.52);color:inherit;border-radius:3px;padding:0 1px;';
  const POINTER_SUSPEND_MS = 5000;
  const SELECTION_SUSPEND_MS = 30000;
  const BAND_TOP = 0.25;
  const BAND_BOTTOM = 0.75;
  const SCAN_BEFORE = 10000;
  const SCAN_AFTER = 200000;
  const ANCHOR_PROBE = 16;
  const CHUNK_PROBE = 12;
  const SHORT_PROBE = 4;

  const nativeHighlight = typeof Highlight === 'function' && typeof CSS === 'object' && CSS !== null &&
    !!CSS.highlights;

  let wordCache = null;
  let cacheIsLocal = false;
  let scanCount = 0;
  let karaokeRange = null;
  let followSuspendedUntil = 0;
  let cursor = 0;
  let selectionAnchor = null;
  // The two text nodes the fallback mark split its word's node into: the word's own node (the
  // text before the word) and the new node after the mark. Clearing joins them back into the
  // word's node, so the word list stays valid and a long book is not scanned again per chunk.
  let markSplit = null;

  if (document.head) {
    const style = document.createElement('style');
    style.textContent = '::highlight(tarnwick-karaoke){background:rgba(255,159,10,.52);color:inherit}';
    document.head.appendChild(style);
  }

  function suspendFollowing(ms) {
    followSuspendedUntil = Math.max(followSuspendedUntil, performance.now() + ms);
  }

  function dropCache() {
    wordCache = null;
    cacheIsLocal = false;
  }

  function isScannable(node) {
    const parent = node.parentElement;
    return !!parent && !parent.closest(NEVER_SCANNED);
  }

  function wordsIn(nodes) {
    const words = [];
    nodes.forEach(function (node) {
      const text = node.data;
      WORD.lastIndex = 0;
      let match;
      while ((match = WORD.exec(text)) !== null) {
        words.push({ node: node, start: match.index, length: match[0].length, text: match[0].toLocaleLowerCase() });
      }
    });
    return words;
  }

  function textWalker() {
    return document.createTreeWalker(document.body || document.documentElement, NodeFilter.SHOW_TEXT);
  }

  function fullScan() {
    if (wordCache) return wordCache;
    scanCount += 1;
    const nodes = [];
    const walker = textWalker();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (isScannable(node) && HAS_WORD.test(node.data)) nodes.push(node);
    }
    wordCache = wordsIn(nodes);
    cacheIsLocal = false;
    return wordCache;
  }

  // Only the text around a selection: narration from deep inside a long book starts at once.
  function neighbourhoodScan(range) {
    if (!range || range.startContainer.nodeType !== Node.TEXT_NODE) {
      dropCache();
      return fullScan();
    }
    const start = range.startContainer;
    const before = [];
    let walker = textWalker();
    walker.currentNode = start;
    for (let count = range.startOffset; count < SCAN_BEFORE;) {
      const node = walker.previousNode();
      if (!node) break;
      if (!isScannable(node)) continue;
      before.push(node);
      count += node.data.length;
    }
    const after = [];
    walker = textWalker();
    walker.currentNode = start;
    for (let count = start.data.length - range.startOffset; count < SCAN_AFTER;) {
      const node = walker.nextNode();
      if (!node) break;
      if (!isScannable(node)) continue;
      after.push(node);
      count += node.data.length;
    }
    const nodes = before.reverse();
    if (isScannable(start)) nodes.push(start);
    scanCount += 1;
    wordCache = wordsIn(nodes.concat(after));
    cacheIsLocal = true;
    return wordCache;
  }

  // A cached word still stands where it was found. A find in the page wraps its matches in
  // marks and splits text nodes, which leaves older records pointing at the wrong text.
  function isCurrent(word) {
    return word.node.isConnected && word.start + word.length <= word.node.data.length &&
      word.node.data.substr(word.start, word.length).toLocaleLowerCase() === word.text;
  }

  function firstMark() {
    return document.querySelector('mark.' + MARK_CLASS);
  }

  function markWord(words, index) {
    if (words.length === 0) return '';
    const word = words[Math.max(0, Math.min(words.length - 1, index))];
    const range = document.createRange();
    range.setStart(word.node, word.start);
    range.setEnd(word.node, word.start + word.length);
    karaokeRange = range;
    if (nativeHighlight) {
      CSS.highlights.set(HIGHLIGHT_NAME, new Highlight(range));
      return range.toString();
    }
    const mark = document.createElement('mark');
    mark.className = MARK_CLASS;
    mark.setAttribute('style', MARK_STYLE);
    range.surroundContents(mark);
    markSplit = { before: word.node, after: mark.nextSibling };
    return mark.textContent;
  }

  function weight(word) {
    return word.length + 1;
  }

  // Speaking time follows characters rather than words: each word weighs its length + 1.
  function indexByWeight(words, from, count, fraction) {
    let total = 0;
    for (let i = from; i < from + count; i += 1) total += weight(words[i]);
    if (!(total > 0)) return from;
    const share = Number.isFinite(fraction) ? Math.min(1, Math.max(0, fraction)) : 0;
    const target = share * total;
    let sum = 0;
    for (let i = from; i < from + count; i += 1) {
      sum += weight(words[i]);
      if (target <= sum) return i;
    }
    return from + count - 1;
  }

  function runsAt(words, needle, position) {
    if (position < 0 || position + needle.length > words.length) return false;
    for (let i = 0; i < needle.length; i += 1) {
      if (words[position + i].text !== needle[i]) return false;
    }
    return true;
  }

  // Repeated phrases resolve to the occurrence at or after the hint, else the first before it.
  function findRun(words, needle, hint) {
    if (needle.length === 0) return -1;
    const from = Math.max(0, hint);
    for (let c = from; c < words.length; c += 1) if (runsAt(words, needle, c)) return c;
    for (let c = 0; c < from; c += 1) if (runsAt(words, needle, c)) return c;
    return -1;
  }

  // Marks the word `pick` chooses from the current word list; when the list turns out to be
  // stale it is scanned afresh and `pick` asked again, once.
  function markPicked(pick) {
    for (let attempt = 0; attempt < 2; attempt += 1) {
      if (fullScan().length === 0) return '';
      const index = pick(fullScan());
      if (index === null) return '';
      // `pick` may have scanned afresh: the cache is the list its index belongs to.
      const words = fullScan();
      const word = words[Math.max(0, Math.min(words.length - 1, index))];
      if (isCurrent(word)) return markWord(words, index);
      dropCache();
    }
    return '';
  }

  window.tarnwickClearKaraoke = function () {
    karaokeRange = null;
    if (nativeHighlight) CSS.highlights.delete(HIGHLIGHT_NAME);
    const mark = firstMark();
    const split = markSplit;
    markSplit = null;
    if (!mark) return;
    if (split && mark.previousSibling === split.before && mark.nextSibling === split.after &&
        split.after && split.after.nodeType === Node.TEXT_NODE) {
      split.before.data = split.before.data + mark.textContent + split.after.data;
      mark.remove();
      split.after.remove();
      return;
    }
    const parent = mark.parentNode;
    parent.replaceChild(document.createTextNode(mark.textContent), mark);
    parent.normalize();
    dropCache();
  };

  window.tarnwickCaptureSelectionAnchor = function (selection) {
    selectionAnchor = null;
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return;
    suspendFollowing(SELECTION_SUSPEND_MS);
    const selected = String(selection).trim().toLocaleLowerCase();
    if (!selected) return;
    selectionAnchor = { text: selected, range: selection.getRangeAt(0).cloneRange() };
  };

  window.tarnwickBeginKaraoke = function (anchorText) {
    window.tarnwickClearKaraoke();
    cursor = 0;
    const lowered = String(anchorText === undefined || anchorText === null ? '' : anchorText).toLocaleLowerCase();
    const normalised = lowered.trim();
    const anchorRange = selectionAnchor && selectionAnchor.range;
    const words = anchorRange ? neighbourhoodScan(anchorRange) : fullScan();

    if (anchorRange && selectionAnchor.text === normalised) {
      for (let i = 0; i < words.length; i += 1) {
        const word = words[i];
        try {
          if (anchorRange.comparePoint(word.node, word.start + word.length) >= 0) {
            cursor = i;
            return true;
          }
        } catch (error) {
          // A word the range cannot be compared with is skipped.
        }
      }
    }

    const needle = lowered.match(ANCHOR_WORD) || [];
    if (needle.length === 0) return false;
    const probe = needle.slice(0, ANCHOR_PROBE);
    const middle = window.innerHeight / 2;
    let best = -1;
    let bestDistance = Infinity;
    for (let c = 0; c + probe.length <= words.length; c += 1) {
      if (!runsAt(words, probe, c)) continue;
      const parent = words[c].node.parentElement;
      let centre = 0;
      if (parent) {
        const rect = parent.getBoundingClientRect();
        centre = rect.top + rect.height / 2;
      }
      const distance = Math.abs(centre - middle);
      if (distance < bestDistance) {
        best = c;
        bestDistance = distance;
      }
    }
    if (best < 0 && probe.length > SHORT_PROBE) best = findRun(words, probe.slice(0, SHORT_PROBE), 0);
    if (best < 0) return false;
    cursor = best;
    return true;
  };

  window.tarnwickShowKaraokeChunk = function (chunkText, fraction) {
    const needle = (String(chunkText === undefined || chunkText === null ? '' : chunkText).match(WORD) || [])
      .map(function (word) { return word.toLocaleLowerCase(); });
    if (needle.length === 0) return '';
    window.tarnwickClearKaraoke();
    const probe = needle.slice(0, CHUNK_PROBE);
    const short = probe.slice(0, SHORT_PROBE);
    return markPicked(function (words) {
      let start = findRun(words, probe, cursor);
      if (start < 0) start = findRun(words, short, 0);
      if (start < 0 && cacheIsLocal) {
        dropCache();
        words = fullScan();
        start = findRun(words, probe, 0);
        if (start < 0) start = findRun(words, short, 0);
      }
      if (start < 0) return null;
      cursor = start;
      const span = Math.min(needle.length, words.length - start);
      return indexByWeight(words, start, span, Number(fraction));
    });
  };

  window.tarnwickShowKaraoke = function (fraction) {
    window.tarnwickClearKaraoke();
    return markPicked(function (words) {
      return indexByWeight(words, 0, words.length, Number(fraction));
    });
  };

  // A long page shown a window at a time holds only some of its pages: the share is taken of the
  // words of the pages read (0-based, inclusive), which the page keeps shown.
  window.tarnwickShowKaraokeInPages = function (first, last, fraction) {
    window.tarnwickClearKaraoke();
    const from = Number(first);
    const to = Number(last);
    return markPicked(function (words) {
      let start = -1;
      let end = -1;
      const pageOf = new Map();
      for (let i = 0; i < words.length; i += 1) {
        const parent = words[i].node.parentElement;
        let page = pageOf.get(parent);
        if (page === undefined) {
          const holder = parent ? parent.closest('[data-tw-page]') : null;
          page = holder ? Number(holder.getAttribute('data-tw-page')) : -1;
          pageOf.set(parent, page);
        }
        if (page < from || page > to) continue;
        if (start < 0) start = i;
        end = i;
      }
      return start < 0 ? null : indexByWeight(words, start, end - start + 1, Number(fraction));
    });
  };

  window.tarnwickFollowKaraoke = function (force) {
    if (!force && performance.now() < followSuspendedUntil) return false;
    // A book shown an item at a time brings the word's item on screen first (the reader page
    // listens for this).
    const spoken = firstMark() || (karaokeRange ? karaokeRange.startContainer.parentElement : null);
    if (spoken) spoken.dispatchEvent(new CustomEvent('tarnwick-reveal', { bubbles: true }));
    let rect = null;
    if (karaokeRange) {
      rect = karaokeRange.getBoundingClientRect();
    } else {
      const mark = firstMark();
      if (mark) rect = mark.getBoundingClientRect();
    }
    if (!rect) return false;
    const innerHeight = window.innerHeight;
    const outside = rect.top < innerHeight * BAND_TOP || rect.bottom > innerHeight * BAND_BOTTOM;
    if (force || outside) {
      const mark = firstMark();
      if (mark) {
        mark.scrollIntoView({ block: 'center', behavior: 'smooth' });
      } else {
        window.scrollBy({ top: rect.top + rect.height / 2 - innerHeight / 2, behavior: 'smooth' });
      }
    }
    return true;
  };

  window.tarnwickKaraokeStats = function () {
    return { scans: scanCount, cachedWords: wordCache ? wordCache.length : 0, nativeHighlight: nativeHighlight };
  };

  // A long page shown a window at a time has taken blocks in or let them go.
  document.addEventListener('tarnwick-window-changed', dropCache);

  function suspendForPointer() {
    suspendFollowing(POINTER_SUSPEND_MS);
  }
  window.addEventListener('wheel', suspendForPointer, { capture: true, passive: true });
  window.addEventListener('pointerdown', suspendForPointer, { capture: true, passive: true });
})();
